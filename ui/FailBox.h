// The failure dialog of a restore that needs camera information when none
// has been saved: two fixed lines and a Cancel button.
#pragma once

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Form.h"

class TFailBox : public tamberlin::ui::Form {
public:
    explicit TFailBox(QWidget* owner);

    tamberlin::ui::Label* Label1;
    tamberlin::ui::Label* Label2;
    tamberlin::ui::BitBtn* BitBtn1;

    // The show-failure-dialog hook: returns when the user has closed it.
    void ShowFailureDialog() { ShowModal(); }
};

extern TFailBox* FailBox;
