// The open dialog the file commands share: one filter, a default extension
// for typed names, and the name chosen last offered again next time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamberlin::ui {

class Window;

class OpenDialog {
public:
    // The filter's pattern matches in any case: cameras and card readers
    // write both ".X3F" and ".x3f" on file systems that tell them apart.
    OpenDialog(Window& owner, std::string name, std::string description, std::string pattern,
               std::string defaultExtension);

    // Asks for a file; true when one was chosen, which FileName then holds.
    bool Execute();
    const std::string& FileName() const { return fileName_; }

    // The dialog's title says what the file is for, which may change
    // between asks ("Choose a damaged X3F file to restore").
    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }

    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    const std::vector<std::string>& Patterns() const { return patterns_; }
    const std::string& DefaultExtension() const { return defaultExtension_; }

    // Stands in for the user at the dialog (tests): returns the name as the
    // dialog would, or nullopt for a cancel.
    using Chooser = std::function<std::optional<std::string>(const OpenDialog&)>;
    void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    Window& owner_;
    std::string name_;
    std::string description_;
    std::vector<std::string> patterns_;
    std::string defaultExtension_;
    std::string title_;
    std::string fileName_;
    Chooser chooser_;
};

// The dialog for choosing a folder, which the user may make in it. It
// opens in the folder chosen last, or else in the user's Pictures folder.
class FolderDialog {
public:
    FolderDialog(Window& owner, std::string name, std::string title);

    // Asks for a folder; true when one was chosen, which FolderName then holds.
    bool Execute();
    const std::string& FolderName() const { return folderName_; }
    // Where the dialog opens.
    std::string StartFolder() const;

    const std::string& Name() const { return name_; }
    const std::string& Title() const { return title_; }
    // The title says what the folder is for, which may change between asks;
    // the note, shown in the dialog itself, why one is asked for (empty:
    // none).
    void SetTitle(std::string title, std::string note = {})
    {
        title_ = std::move(title);
        note_ = std::move(note);
    }
    const std::string& Note() const { return note_; }

    // Stands in for the user at the dialog (tests).
    using Chooser = std::function<std::optional<std::string>(const FolderDialog&)>;
    void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    Window& owner_;
    std::string name_;
    std::string title_;
    std::string note_;
    std::string folderName_;
    Chooser chooser_;
};

// Shows a folder in the system's file manager (on Linux whichever the
// desktop has chosen, on Windows Explorer), with the file selected in it
// where one is given and the file manager can select one, and returns
// without waiting for it; false when none could be started. Tests catch it
// with testing::SetFolderOpener.
bool OpenFolderInFileManager(const std::string& folder, const std::string& selected = {});

// Opens an address (the documentation's page) in the user's web browser,
// and returns without waiting for it; false when none could be started.
// Tests catch it with testing::SetAddressOpener.
bool OpenAddress(const std::string& address);

// "*.X3F" gives "*.x3f", "*.x3F", ... "*.X3F": every case of the letters.
std::vector<std::string> AnyCasePatterns(const std::string& pattern);

// A typed name to which the dialog added the default extension may name a
// file whose extension is written in other letters: "/photos/DP2" becomes
// "/photos/DP2.X3F" while the card holds "DP2.x3f". When chosen does not
// exist and ends in the default extension, the one file of that name with
// the extension in any case is taken; with none, or several, chosen stays.
std::string ResolveExtensionCase(const std::string& chosen, const std::string& defaultExtension);

} // namespace tamberlin::ui
