// The rescue window: which card to rescue (a card in a reader, or an image
// of one), the folder the photos go into, and, if the user has one, a good
// photo from the same camera whose header photos that lost theirs take. It
// only asks: the rescue runs from the main window, and a reason it could
// not start comes back here.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/ListView.h"
#include "ui/toolkit/OpenDialog.h"

class TRescueForm : public tamberlin::ui::Form {
public:
    explicit TRescueForm(tamberlin::ui::Window& owner);

    tamberlin::ui::Label* Label1; // "Card to rescue:"
    tamberlin::ui::ListView* CardList;
    tamberlin::ui::Button* ImageButton;   // "Card Image File..."
    tamberlin::ui::Button* RefreshButton; // "Look Again"
    tamberlin::ui::Label* Label2;         // "Save the photos in:"
    tamberlin::ui::Bevel* Bevel1;
    tamberlin::ui::StaticText* FolderText;
    tamberlin::ui::Button* FolderButton; // "Choose..."
    tamberlin::ui::Label* Label3;        // "A good photo from the same camera (optional):"
    tamberlin::ui::Bevel* Bevel2;
    tamberlin::ui::StaticText* LikeText;
    tamberlin::ui::Button* LikeButton;      // "Choose..."
    tamberlin::ui::Button* LikeClearButton; // "None"
    tamberlin::ui::StaticText* MessageText;
    tamberlin::ui::Button* RescueButton; // "Rescue"
    tamberlin::ui::BitBtn* BitBtn1;      // Cancel
    tamberlin::ui::OpenDialog* OpenDialog1;
    tamberlin::ui::FolderDialog* FolderDialog1;
    tamberlin::ui::OpenDialog* LikeDialog;

    void ImageButtonClick();
    void RefreshButtonClick();
    void FolderButtonClick();
    void LikeButtonClick();
    void LikeClearButtonClick();
    void RescueButtonClick();

    // The card chosen: a device or an image file; empty when none is.
    std::string CardPath() const;
    const std::string& OutFolder() const { return folder_; }
    // The good photo chosen; empty when none is.
    const std::string& LikeFile() const { return like_; }
    // Shown under the choices the next time the window opens; empty for none.
    void SetMessage(const std::string& text) { MessageText->SetCaption(text); }

    // The cards in the readers are listed anew on every showing.
    void FormShow() override;

private:
    struct Source {
        std::string path;
        std::vector<std::string> row;
    };
    void ShowSources(const std::string& select);
    void ShowFolder();
    void ShowLike();
    void ShowPath(tamberlin::ui::StaticText& text, const std::string& path, const std::string& none);
    std::string image_; // the card image chosen, if any
    std::string folder_;
    std::string like_;
    std::vector<Source> sources_;
};

extern TRescueForm* RescueForm;
