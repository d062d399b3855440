// What a card rescue found: one row per file written, with a thumbnail of
// its preview, its name and what it is, and what to do next where there is
// something to do; a button that opens the folder they are in, and a
// double-click that shows one file there. Enter is OK's, in the list too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "operations/rescue/RescueCard.h"
#include "ui/AppState.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/ListView.h"
#include "ui/toolkit/Thumbnails.h"

class TRescueSummary : public tamberlin::ui::Form {
public:
    TRescueSummary(tamberlin::ui::Window& owner, AppState& app);

    tamberlin::ui::StaticText* summaryText;
    tamberlin::ui::ListView* fileList;       // thumbnail and name, kind
    tamberlin::ui::Button* openFolderButton; // "Open Folder", Alt+O
    tamberlin::ui::BitBtn* okButton;         // "BitBtn1": "OK"

    void OpenButtonClick();
    void FileListActivate();

    // Shows what the rescue into folder wrote, and how it ended.
    void SetResult(const std::vector<tamberlin::RescuedFile>& files, const tamberlin::RescueTotals& totals,
                   const std::string& folder);

    // The thumbnails of the files listed; those of rows drawn since the
    // result was set, as far as the cache keeps them.
    const tamberlin::ui::Thumbnails& Previews() const { return *previews_; }

    void FormClose() override;

private:
    std::string PathOf(int row) const;
    // A message under the heading's count, which stays.
    void SayBesideCount(const std::string& message);
    std::string folder_;
    std::string outcome_; // the heading, as the rescue ended
    std::vector<std::string> names_;
    std::unique_ptr<tamberlin::ui::Thumbnails> previews_;
};

// What a row of the summary says a file is, and what to do with it next
// where something is left to do.
std::string SummaryKindText(const tamberlin::RescuedFile& file);

inline constexpr const char* kNoPreviewText = "No preview";
