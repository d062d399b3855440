#include "ui/FailBox.h"

#include "operations/RestoreX3F.h"

using namespace tamberlin::ui;

TFailBox* FailBox = nullptr;

TFailBox::TFailBox(Window& owner)
    : Form(owner, "FailBox", "Failed", {512, 225}, SizeOf::Outer, kSizeableFrame, Font{11, false})
{
    Label1 = new Label(*this, "Label1", Alignment::Center, Font{13, true});
    Label1->SetBounds({8, 32, 489, 25});
    Label1->SetCaption(std::string(tamberlin::kNoCameraInfoHeadline));
    Label2 = new Label(*this, "Label2", Alignment::Center, Font{13, false});
    Label2->SetBounds({8, 80, 489, 25});
    Label2->SetCaption(std::string(tamberlin::kNoCameraInfoAdvice));
    // Designed for a narrower font than this platform's: just small enough
    // to be read whole.
    Label1->FitFontToWidth();
    Label2->FitFontToWidth();
    BitBtn1 = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Cancel);
    BitBtn1->SetBounds({184, 128, 137, 41});
    BitBtn1->SetFont(Font{13, true});
}
