#include "ui/RescueSummary.h"

#include "ui/RescueWork.h"
#include "ui/toolkit/OpenDialog.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TRescueSummary* RescueSummary = nullptr;

TRescueSummary::TRescueSummary(Window& owner)
    : Form(owner, "RescueSummary", "Rescue Finished", Size{460, 330}, SizeOf::Client,
           FrameStyle{false, true, false, false}, Font{11, false})
{
    SummaryText = new StaticText(*this, "SummaryText", Alignment::Left, Font{11, true});
    SummaryText->SetBounds({12, 12, 436, 34});
    FileList = new ListView(*this, "FileList", {{"File", 200}, {"What it is", 200}});
    FileList->SetBounds({12, 52, 436, 220});
    OpenButton = new Button(*this, "OpenButton", "Open Folder");
    OpenButton->SetBounds({12, 288, 110, 27});
    OpenButton->OnClick = [this] { OpenButtonClick(); };
    BitBtn1 = new BitBtn(*this, "BitBtn1", BitBtn::Kind::OK);
    BitBtn1->SetBounds({363, 288, 85, 27});
}

void TRescueSummary::SetResult(const std::vector<RescuedFile>& files, const RescueTotals& totals,
                               const std::string& folder)
{
    folder_ = folder;
    std::vector<ListView::Row> rows;
    for (const RescuedFile& file : files) {
        std::string kind = KindText(file.kind);
        if (file.unreadable != 0) {
            kind += ", " + UnreadableInFileText(file.unreadable);
        }
        if (file.alreadyThere) {
            kind += ", already in the folder";
        }
        rows.push_back({file.name, kind});
    }
    FileList->SetRows(std::move(rows));
    SummaryText->SetCaption(RescueOutcomeText(totals));
}

void TRescueSummary::OpenButtonClick()
{
    if (!OpenFolderInFileManager(folder_)) {
        SummaryText->SetCaption("No file manager could be started; the files are in\n" + folder_);
    }
}
