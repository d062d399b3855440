// What a card rescue found: one line per file written, with what it is,
// and a button that opens the folder they are in.
#pragma once

#include <string>
#include <vector>

#include "operations/RescueCard.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/ListView.h"

class TRescueSummary : public tamberlin::ui::Form {
public:
    explicit TRescueSummary(tamberlin::ui::Window& owner);

    tamberlin::ui::StaticText* SummaryText;
    tamberlin::ui::ListView* FileList; // name, kind
    tamberlin::ui::Button* OpenButton; // "Open Folder"
    tamberlin::ui::BitBtn* BitBtn1;    // OK

    void OpenButtonClick();

    // Shows what the rescue into folder wrote, and how it ended.
    void SetResult(const std::vector<tamberlin::RescuedFile>& files, const tamberlin::RescueTotals& totals,
                   const std::string& folder);

private:
    std::string folder_;
};

extern TRescueSummary* RescueSummary;
