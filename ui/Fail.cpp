/*
 * Builds a fixed failure dialog: a bold headline and a plain advice line, both centred, over a
 * Cancel button that takes the focus. The headline and advice are the general
 * no-camera-information lines.
 */
#include "ui/Fail.h"

#include "operations/RestoreX3F.h"

using namespace tamberlin::ui;

TFailBox* FailBox = nullptr;

TFailBox::TFailBox(QWidget* owner)
    : Form(owner, QStringLiteral("FailBox"), QStringLiteral("Failed"), QSize(512, 225), Frame::Sizeable, 11)
{
    Label1 = new Label(this, QStringLiteral("Label1"), Qt::AlignHCenter, DesignFont(13, true));
    Place(Label1, 8, 32, 489, 25);
    Label1->setText(QString::fromUtf8(tamberlin::kNoCameraInfoHeadline));
    Label2 = new Label(this, QStringLiteral("Label2"), Qt::AlignHCenter, DesignFont(13));
    Place(Label2, 8, 80, 489, 25);
    Label2->setText(QString::fromUtf8(tamberlin::kNoCameraInfoAdvice));
    // Fitting runs after setText because the shrink depends on the text now in each label.
    Label1->FitFontToWidth();
    Label2->FitFontToWidth();
    BitBtn1 = new BitBtn(this, QStringLiteral("BitBtn1"), BitBtn::Kind::Cancel);
    Place(BitBtn1, 184, 128, 137, 41);
    BitBtn1->setFont(DesignFont(13, true));
    BitBtn1->setFocus();
}
