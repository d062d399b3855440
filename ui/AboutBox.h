// Help > About: which Tamberlin this is, its licence, and where its
// documentation is, with a button that opens the documentation's page.
#pragma once

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"

class TAboutBox : public tamberlin::ui::Form {
public:
    explicit TAboutBox(tamberlin::ui::Window& owner);

    tamberlin::ui::StaticText* nameText; // "Tamberlin VERSION"
    tamberlin::ui::StaticText* aboutText;
    tamberlin::ui::StaticText* licenceText;
    tamberlin::ui::StaticText* documentationText;
    tamberlin::ui::Button* documentationButton; // "Open the Documentation"
    tamberlin::ui::BitBtn* okButton;            // "OK"

    void DocumentationButtonClick();
};

// Where the documentation is read: its page, which Help > Documentation
// opens.
extern const char* const kDocumentationAddress;
