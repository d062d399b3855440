/*
 * Rescue Card dialog: lists card readers and an optional card image file as sources, and holds the
 * folder to save photos in and an optional good photo. sources_ keeps each row's path next to its
 * row, so CardPath maps the list's selection back to a path. Each choice refreshes the fields and,
 * once a message has been shown, the message of what is still missing. Rescue closes the dialog
 * with OK only when a card and a folder are chosen. The caller reads the choices after OK, and may
 * set a message before showing the dialog again.
 */
#include "ui/RescueForm.h"

#include <initializer_list>

#include "core/files/Paths.h"
#include "words/RescueWords.h"
#include "ui/RescueWork.h"
#include "ui/DiskInUse.h"
#include "ui/toolkit/Background.h"

using namespace tamberlin;
using namespace tamberlin::ui;

namespace {

constexpr Size kClient{520, 420};
// Each width matches its field's bounds and is used for shortening paths or wrapping the message.
constexpr int kFolderWidth = 380;
constexpr int kMessageWidth = 496;
constexpr int kLikeWidth = 292;
constexpr const char* kCardLabel = "Card to rescue:";

} // namespace

TRescueForm::TRescueForm(Window& owner, AppState& app)
    : Form(owner, "RescueForm", "Rescue Card", kClient, SizeOf::Client, kSizeableDialogFrame, Font{11, false}),
      app_(app)
{
    cardLabel = new Label(*this, "Label1", Alignment::Left);
    cardLabel->SetBounds({12, 12, 496, 16});
    cardLabel->SetCaption(kCardLabel);
    // Four columns: name, size, device and mount points, with their widths.
    cardList = new ListView(*this, "CardList", {{"Card", 190}, {"Size", 70}, {"Device", 110}, {"Mounted at", 120}});
    cardList->SetBounds({12, 30, 496, 140});
    cardList->OnChange = [this] { ChoiceChanged(); };
    imageButton = new Button(*this, "ImageButton", "Card &Image File\u2026");
    imageButton->SetBounds({12, 178, 130, 25});
    imageButton->OnClick = [this] { ImageButtonClick(); };
    refreshButton = new Button(*this, "RefreshButton", "&Look Again");
    refreshButton->SetBounds({150, 178, 90, 25});
    refreshButton->OnClick = [this] { RefreshButtonClick(); };

    folderLabel = new Label(*this, "Label2", Alignment::Left);
    folderLabel->SetBounds({12, 216, 300, 16});
    folderLabel->SetCaption("Save the photos in:");
    folderBevel = new Bevel(*this, "Bevel1");
    folderBevel->SetBounds({12, 234, 392, 25});
    folderText = new StaticText(*this, "FolderText", Alignment::Left);
    folderText->SetBounds({18, 239, kFolderWidth, 18});
    folderButton = new Button(*this, "FolderButton", "C&hoose\u2026");
    folderButton->SetBounds({412, 234, 96, 25});
    folderButton->OnClick = [this] { FolderButtonClick(); };

    likeLabel = new Label(*this, "Label3", Alignment::Left);
    likeLabel->SetBounds({12, 268, 496, 16});
    likeLabel->SetCaption("A good photo from the same camera, for photos whose header is lost (optional):");
    likeBevel = new Bevel(*this, "Bevel2");
    likeBevel->SetBounds({12, 286, 304, 25});
    likeText = new StaticText(*this, "LikeText", Alignment::Left);
    likeText->SetBounds({18, 291, kLikeWidth, 18});
    likeButton = new Button(*this, "LikeButton", "Ch&oose\u2026");
    likeButton->SetBounds({324, 286, 90, 25});
    likeButton->OnClick = [this] { LikeButtonClick(); };
    likeClearButton = new Button(*this, "LikeClearButton", "&No good photo");
    likeClearButton->SetBounds({420, 286, 88, 25});
    likeClearButton->OnClick = [this] { LikeClearButtonClick(); };

    messageText = new StaticText(*this, "MessageText", Alignment::Left, Font{11, true});
    messageText->SetBounds({12, 320, kMessageWidth, 56});

    rescueButton = new Button(*this, "RescueButton", "&Rescue");
    rescueButton->SetBounds({332, 382, 85, 27});
    rescueButton->OnClick = [this] { RescueButtonClick(); };
    cancelButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Cancel);
    cancelButton->SetBounds({423, 382, 85, 27});

    // Larger than designed, the card list takes the room; what is below it
    // follows down, the fields widen, and their buttons keep to the right.
    const Growth below{0, 0, 1, 0};
    const Growth wider{0, 1, 1, 0};
    const Growth right{1, 0, 1, 0};
    cardList->SetGrowth({0, 1, 0, 1});
    for (Control* control : std::initializer_list<Control*>{imageButton, refreshButton, folderLabel}) {
        control->SetGrowth(below);
    }
    for (Control* control :
         std::initializer_list<Control*>{folderBevel, folderText, likeLabel, likeBevel, likeText, messageText}) {
        control->SetGrowth(wider);
    }
    for (Control* control :
         std::initializer_list<Control*>{folderButton, likeButton, likeClearButton, rescueButton, cancelButton}) {
        control->SetGrowth(right);
    }

    // The "*" filter accepts any file as a card image.
    imageDialog = new OpenDialog(*this, "OpenDialog1", "Card images", "*", "");
    folderDialog = new FolderDialog(*this, "FolderDialog1", "Save the rescued photos in");
    likeDialog = new OpenDialog(*this, "LikeDialog", "Raw files", "*.X3F", "X3F");
}

void TRescueForm::FormShow()
{
    // The chosen path is read before ShowSources rebuilds the list, so the same source is selected
    // again.
    const std::string chosen = CardPath();
    ShowSources(chosen);
    ShowFolder();
    ShowLike();
    // A message is set just before the showing it is meant for.
    SetMessage(WrapText(messageText->GetFont(), messageText->Caption(), kMessageWidth));
}

void TRescueForm::ShowSources(const std::string& select)
{
    // Rebuilt from scratch each time, with the image, if there is one, as the first row.
    sources_.clear();
    if (!image_.empty()) {
        sources_.push_back({image_,
                            {std::string(LastPathComponent(image_)) + " (image)",
                             imageSize_ != 0 ? ShortSize(imageSize_) : "", image_, ""}});
    }
    for (const RemovableCard& card : ListCards(app_.system)) {
        std::string mounted;
        for (const std::string& at : card.mountedAt) {
            // Mount points are joined with ", ", so /media/a and /media/b become "/media/a,
            // /media/b".
            mounted += (mounted.empty() ? "" : ", ") + at;
        }
        sources_.push_back(
            {card.device, {card.label, card.size != 0 ? ShortSize(card.size) : "", card.device, mounted}});
    }
    std::vector<ListView::Row> rows;
    // Stays -1, meaning no selection, when no source has the path.
    int selected = -1;
    for (const Source& source : sources_) {
        if (source.path == select) {
            selected = static_cast<int>(rows.size());
        }
        rows.push_back(source.row);
    }
    cardList->SetRows(std::move(rows), selected);
    // With no sources, the label tells the user that no card was found.
    cardLabel->SetCaption(sources_.empty() ? kNoCardText : kCardLabel);
}

void TRescueForm::ShowPath(StaticText& text, const std::string& path, const std::string& none)
{
    const Font font = text.GetFont();
    const int width = text.Bounds().width;
    text.SetCaption(path.empty() ? none : path);
    // The path is shortened in the middle only when it is wider than the field.
    if (!path.empty() && TextWidth(font, path) > width) {
        text.ShowShortened(ElideMiddle(font, path, width));
    }
}

void TRescueForm::ShowFolder() { ShowPath(*folderText, folder_, ""); }

void TRescueForm::ShowLike()
{
    ShowPath(*likeText, like_, "None");
    // Clearing is offered only when a good photo is chosen.
    likeClearButton->SetEnabled(!like_.empty());
}

std::string TRescueForm::CardPath() const
{
    const int index = cardList->ItemIndex();
    // No selection (-1) or an index beyond sources_ gives an empty path.
    return index >= 0 && index < static_cast<int>(sources_.size()) ? sources_[static_cast<size_t>(index)].path
                                                                   : std::string();
}

void TRescueForm::ImageButtonClick()
{
    if (imageDialog->Execute()) {
        image_ = imageDialog->FileName();
        // Reset so that the new image shows a blank size until its size is read.
        imageSize_ = 0;
        ShowSources(image_);
        ChoiceChanged();
        // Its size is read off the window's thread: the image may lie on a
        // card or a network drive that is slow to answer.
        StartDetached([this, fs = DiskInUse(app_.system), image = image_, alive = std::weak_ptr<int>(alive_)] {
            const std::unique_ptr<ByteSource> source = fs->OpenRead(image);
            // A file that does not open counts as size 0, which shows blank.
            const uint64_t size = source != nullptr ? source->Size() : 0;
            PostToGui([this, image, size, alive] {
                if (alive.lock() != nullptr && image_ == image) {
                    imageSize_ = size;
                    ShowSources(CardPath());
                }
            });
        });
    }
}

void TRescueForm::RefreshButtonClick()
{
    ShowSources(CardPath());
    // Said even when nothing changed: the user sees that it looked.
    const size_t cards = sources_.size() - (image_.empty() ? 0 : 1);
    if (cards != 0) {
        cardLabel->SetCaption(std::string(kCardLabel) + " looked again, " + std::to_string(cards) +
                              (cards == 1 ? " card reader found" : " card readers found"));
    }
}

void TRescueForm::FolderButtonClick()
{
    if (folderDialog->Execute()) {
        folder_ = folderDialog->FolderName();
        ShowFolder();
        ChoiceChanged();
    }
}

std::string TRescueForm::MissingChoiceText() const
{
    // The card is checked before the folder; empty text means both are chosen.
    if (CardPath().empty()) {
        return "Choose the card to rescue, or an image of it with Card Image File.";
    }
    if (folder_.empty()) {
        return "Choose the folder the photos are saved in.";
    }
    return {};
}

void TRescueForm::ChoiceChanged()
{
    // A message shown says what is still missing, as the choice stands now.
    if (!messageText->Caption().empty()) {
        // A message is rewritten only when one is already shown, so no message appears before the
        // first Rescue press.
        SetMessage(WrapText(messageText->GetFont(), MissingChoiceText(), kMessageWidth));
    }
}

void TRescueForm::LikeButtonClick()
{
    if (likeDialog->Execute()) {
        like_ = likeDialog->FileName();
        ShowLike();
    }
}

void TRescueForm::LikeClearButtonClick()
{
    like_.clear();
    ShowLike();
}

void TRescueForm::RescueButtonClick()
{
    const std::string missing = MissingChoiceText();
    // Set even when empty, which clears an old message before the dialog closes.
    SetMessage(WrapText(messageText->GetFont(), missing, kMessageWidth));
    if (missing.empty()) {
        // OK is the result the main window's loop waits for before it rescues.
        Close(ModalResult::OK);
    }
}
