// The batch extraction window: browse drives, folders and X3F files, and
// extract the preview of the selected file or of every listed file that has
// no JPEG file yet. Closing it leaves the number of JPEG files created in the
// result dialog.
#pragma once

#include "operations/ExtractListedJpeg.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Form.h"

class TExDirForm : public tamberlin::ui::Form, private tamberlin::BatchWindow, private tamberlin::FileListing {
public:
    explicit TExDirForm(QWidget* owner);

    tamberlin::ui::BitBtn* BitBtn1;
    tamberlin::ui::FileListBox* FileListBox1;
    tamberlin::ui::DirectoryListBox* DirectoryListBox1;
    tamberlin::ui::DriveComboBox* DriveComboBox1;
    tamberlin::ui::Button* Button1;

    void BitBtn1Click();
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void FileListBox1Change();
    void Button1Click();

protected:
    void FormClose() override;

private:
    // What the extraction touches of this window.
    void SetWindowCaption(const std::string& text) override;
    void SetButtonCaption(const std::string& text) override;
    // The files the list shows, in its order.
    std::string Directory() const override;
    size_t Count() const override;
    std::string Name(size_t index) const override;
};

extern TExDirForm* ExDirForm;

// The window's own record: the paths it works on, the last outcome and the
// count of JPEG files created since it was last closed.
extern tamberlin::BatchRecord ExDirRecord;
