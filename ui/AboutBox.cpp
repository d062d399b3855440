#include "ui/AboutBox.h"

#include "ui/toolkit/OpenDialog.h"
#include "words/ProgramWords.h"

using namespace tamberlin::ui;

const char* const kDocumentationAddress = TAMBERLIN_DOCUMENTATION;

namespace {

constexpr Size kClient{420, 232};
constexpr int kTextWidth = 396;

} // namespace

TAboutBox::TAboutBox(Window& owner)
    : Form(owner, "AboutBox", "About Tamberlin", kClient, SizeOf::Client, kClosableDialogFrame, Font{11, false})
{
    nameText = new StaticText(*this, "NameText", Alignment::Left, Font{13, true});
    nameText->SetBounds({12, 12, kTextWidth, 20});
    nameText->SetCaption(std::string("Tamberlin ") + TAMBERLIN_VERSION);
    // Each text broken into the lines of its place.
    const auto text = [this](const char* name, Rect bounds, const std::string& words) {
        auto* control = new StaticText(*this, name, Alignment::Left);
        control->SetBounds(bounds);
        control->SetCaption(WrapText(control->GetFont(), words, bounds.width));
        return control;
    };
    aboutText = text("AboutText", {12, 38, kTextWidth, 30},
                     "Restores damaged Sigma X3F raw files, saves their camera information, copies out their JPEG "
                     "previews and rescues X3F photos from memory cards.");
    licenceText = text("LicenceText", {12, 76, kTextWidth, 30},
                       "Copyright (c) 2026 The Tamberlin authors. Free software under the MIT License: use, copy, "
                       "change and give it away as you like.");
    documentationText =
        text("DocumentationText", {12, 114, kTextWidth, 64},
             tamberlin::InstalledDocumentation() + "\nThe documentation in full: " + kDocumentationAddress);
    documentationButton = new Button(*this, "DocumentationButton", "&Open the Documentation");
    documentationButton->SetBounds({12, 194, 160, 27});
    documentationButton->OnClick = [this] { DocumentationButtonClick(); };
    okButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::OK);
    okButton->SetBounds({323, 194, 85, 27});
    CentreOnOwnerEachTime();
}

void TAboutBox::DocumentationButtonClick() { OpenAddress(kDocumentationAddress); }
