// The rescue window: which card to rescue (a card in a reader, or an image
// of one), the folder the photos go into, and, if the user has one, a good
// photo from the same camera whose header photos that lost theirs take. It
// only asks: the rescue runs from the main window, and a reason it could
// not start comes back here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/AppState.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/ListView.h"
#include "ui/toolkit/OpenDialog.h"

class TRescueForm : public tamberlin::ui::Form {
public:
    TRescueForm(tamberlin::ui::Window& owner, AppState& app);

    tamberlin::ui::Label* cardLabel; // "Label1": "Card to rescue:"
    tamberlin::ui::ListView* cardList;
    tamberlin::ui::Button* imageButton;   // "Card Image File..."
    tamberlin::ui::Button* refreshButton; // "Look Again"
    tamberlin::ui::Label* folderLabel;    // "Label2": "Save the photos in:"
    tamberlin::ui::Bevel* folderBevel;    // "Bevel1"
    tamberlin::ui::StaticText* folderText;
    tamberlin::ui::Button* folderButton; // "Choose..."
    tamberlin::ui::Label* likeLabel; // "Label3": "A good photo from the same camera (optional):"
    tamberlin::ui::Bevel* likeBevel; // "Bevel2"
    tamberlin::ui::StaticText* likeText;
    tamberlin::ui::Button* likeButton;      // "Choose..."
    tamberlin::ui::Button* likeClearButton; // "None"
    tamberlin::ui::StaticText* messageText;
    tamberlin::ui::Button* rescueButton;       // "Rescue"
    tamberlin::ui::BitBtn* cancelButton;       // "BitBtn1": "Cancel"
    tamberlin::ui::OpenDialog* imageDialog;    // "OpenDialog1"
    tamberlin::ui::FolderDialog* folderDialog; // "FolderDialog1"
    tamberlin::ui::OpenDialog* likeDialog;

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
    void SetMessage(const std::string& text) { messageText->SetCaption(text); }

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
    void ChoiceChanged();
    // What the user has yet to choose, as the message says it; empty when
    // nothing is missing.
    std::string MissingChoiceText() const;
    AppState& app_;
    std::string image_;      // the card image chosen, if any
    uint64_t imageSize_ = 0; // its size, once read; 0 until then
    std::string folder_;
    std::string like_;
    std::vector<Source> sources_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // for readings that end after the window
};

// What the card list's label says when no card reader was found.
inline constexpr const char* kNoCardText =
    "No card reader found: put the card in its reader and Look Again, or choose Card Image File.";
