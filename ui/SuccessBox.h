// The result dialog: the outcome's text above an OK button, over the main
// window, titled with what it is the result of (the file's name). The
// text stays from one showing to the next until something sets it.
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
    // Shows text under title, and returns when the user has read it.
    void ShowResult(const std::string& title, const std::string& text);

    // A result must be readable whole: a text too wide for its line widens
    // the dialog up to a reader's width, then breaks at its spaces, and a
    // word wider still is shortened in its middle, whole in the hint; each
    // line makes it taller. Short texts keep the designed size and places.
    void FormShow() override;
};
