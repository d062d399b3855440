// The result dialog: one line of outcome text above an OK button. The text
// stays from one showing to the next until something sets it.
#pragma once

#include <string>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"

class TSuccessBox : public tamberlin::ui::Form {
public:
    explicit TSuccessBox(tamberlin::ui::Window& owner);

    tamberlin::ui::StaticText* resultText;
    tamberlin::ui::BitBtn* okButton; // "BitBtn1": "OK"
    tamberlin::ui::Bevel* bevel;     // "Bevel1"

    // The set-result-text hook: the dialog is not shown.
    void SetResultText(const std::string& text) { resultText->SetCaption(text); }

    // A result must be readable whole: a text too wide for its line widens
    // the dialog, up to the screen's width, and is shortened in its middle
    // beyond that, whole in its hint; a second line makes it taller. Short
    // texts keep the designed size and places.
    void FormShow() override;
};
