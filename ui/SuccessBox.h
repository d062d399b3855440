// The result dialog: one line of outcome text above an OK button. The text
// stays from one showing to the next until something sets it.
#pragma once

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Form.h"

class TSuccessBox : public tamberlin::ui::Form {
public:
    explicit TSuccessBox(QWidget* owner);

    tamberlin::ui::StaticText* SuccessText;
    tamberlin::ui::BitBtn* BitBtn1;
    tamberlin::ui::Bevel* Bevel1;

    // The set-result-text hook: the dialog is not shown.
    void SetResultText(const QString& text) { SuccessText->SetCaption(text); }
};

extern TSuccessBox* SuccessBox;
