// The failure dialog of a restore that needs camera information when none
// has been saved: two fixed lines and a Cancel button.
#pragma once

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"

class TFailBox : public tamberlin::ui::Form {
public:
    explicit TFailBox(tamberlin::ui::Window& owner);

    tamberlin::ui::Label* Label1;   // "File restore failed. - No Camera info."
    tamberlin::ui::Label* Label2;   // "Use  Acquire | Camera info to ..."
    tamberlin::ui::BitBtn* BitBtn1; // "Cancel"

    // The show-failure-dialog hook: returns when the user has closed it.
    void ShowFailureDialog() { ShowModal(); }
};

extern TFailBox* FailBox;
