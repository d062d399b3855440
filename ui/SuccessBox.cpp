#include "ui/SuccessBox.h"

using namespace tamberlin::ui;

TSuccessBox* SuccessBox = nullptr;

TSuccessBox::TSuccessBox(QWidget* owner)
    : Form(owner, QStringLiteral("SuccessBox"), QStringLiteral("Result"), QSize(298, 106), Frame::FixedDialog, 13)
{
    // The box is drawn first, so that the text lies on it.
    Bevel1 = new Bevel(this, QStringLiteral("Bevel1"));
    Place(Bevel1, 16, 16, 265, 33);
    SuccessText = new StaticText(this, QStringLiteral("SuccessText"), Qt::AlignHCenter, DesignFont(13, true));
    Place(SuccessText, 24, 24, 249, 20);
    SuccessText->setText(QStringLiteral("No jpeg images found"));
    BitBtn1 = new BitBtn(this, QStringLiteral("BitBtn1"), BitBtn::Kind::OK);
    Place(BitBtn1, 104, 64, 75, 25);
    BitBtn1->setFocus();
}
