#include "ui/RescueSummary.h"

#include "core/files/Paths.h"
#include "ui/RescueWork.h"
#include "ui/DiskInUse.h"
#include "ui/toolkit/OpenDialog.h"

using namespace tamberlin;
using namespace tamberlin::ui;

namespace {

// A camera's 3:2 photo as a thumbnail; a row on the screen holds one.
constexpr Size kThumbnail{84, 56};
// A few screens of rows: what the list shows, and some it showed before.
constexpr size_t kThumbnailBudget = 4u << 20;

} // namespace

TRescueSummary::TRescueSummary(Window& owner, AppState& app)
    : Form(owner, "RescueSummary", "Rescue Finished", Size{700, 470}, SizeOf::Client, kSizeableDialogFrame,
           Font{11, false}),
      previews_(std::make_unique<Thumbnails>(kThumbnail, kThumbnailBudget, PreviewReader(app.system)))
{
    summaryText = new StaticText(*this, "SummaryText", Alignment::Left, Font{11, true});
    summaryText->SetBounds({12, 12, 676, 34});
    fileList = new ListView(*this, "FileList", {{"File", 230}, {"What it is", 420}});
    fileList->SetBounds({12, 52, 676, 360});
    fileList->SetPictures(kThumbnail, [this](int row) -> RowPicture {
        const Thumbnails::Entry entry = previews_->Get(PathOf(row), [this, row] { fileList->Redraw(row); });
        switch (entry.state) {
        case Thumbnails::State::Shown:
            return {entry.picture.get(), ""};
        case Thumbnails::State::None:
            return {nullptr, kNoPreviewText};
        case Thumbnails::State::Loading:
            break;
        }
        return {};
    });
    fileList->OnActivate = [this] { FileListActivate(); };
    openFolderButton = new Button(*this, "OpenButton", "&Open Folder");
    openFolderButton->SetBounds({12, 428, 110, 27});
    openFolderButton->OnClick = [this] { OpenButtonClick(); };
    okButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::OK);
    okButton->SetBounds({603, 428, 85, 27});
    // Larger than designed, the list takes the room; the buttons keep to
    // the bottom corners.
    summaryText->SetGrowth({0, 1, 0, 0});
    fileList->SetGrowth({0, 1, 0, 1});
    openFolderButton->SetGrowth({0, 0, 1, 0});
    okButton->SetGrowth({1, 0, 1, 0});
}

std::string SummaryKindText(const RescuedFile& file)
{
    std::string kind = KindText(file.kind);
    if (file.unreadable != 0) {
        kind += ", " + UnreadableInFileText(file.unreadable);
    }
    if (file.alreadyThere) {
        kind += ", already in the folder";
    }
    if (const std::string next = NextStepText(file.kind); !next.empty()) {
        kind += ": " + next;
    }
    return kind;
}

void TRescueSummary::SetResult(const std::vector<RescuedFile>& files, const RescueTotals& totals,
                               const std::string& folder)
{
    folder_ = folder;
    previews_->Clear();
    names_.clear();
    std::vector<ListView::Row> rows;
    for (const RescuedFile& file : files) {
        names_.push_back(file.name);
        rows.push_back({file.name, SummaryKindText(file)});
    }
    // Opened at its first row, where the arrow keys and Enter start.
    const int first = rows.empty() ? -1 : 0;
    fileList->SetRows(std::move(rows), first);
    outcome_ = RescueOutcomeText(totals);
    summaryText->SetCaption(outcome_);
}

std::string TRescueSummary::PathOf(int row) const
{
    return row >= 0 && row < static_cast<int>(names_.size()) ? JoinPath(folder_, names_[static_cast<size_t>(row)])
                                                             : std::string();
}

void TRescueSummary::OpenButtonClick()
{
    if (!OpenFolderInFileManager(folder_)) {
        SayBesideCount("No file manager could be started; the files are in " + folder_);
    }
}

void TRescueSummary::FileListActivate()
{
    const std::string path = PathOf(fileList->ItemIndex());
    if (!path.empty() && !OpenFolderInFileManager(folder_, path)) {
        SayBesideCount("No file manager could be started; the file is " + path);
    }
}

void TRescueSummary::SayBesideCount(const std::string& message)
{
    // The count stays the heading's first line; the message takes the
    // place of what followed it, shortened in its middle to its line.
    const std::string count = outcome_.substr(0, outcome_.find('\n'));
    summaryText->SetCaption(count + "\n" + ElideMiddle(summaryText->GetFont(), message, summaryText->Bounds().width));
}

// The pictures are of no use once the window is closed.
void TRescueSummary::FormClose() { previews_->Clear(); }
