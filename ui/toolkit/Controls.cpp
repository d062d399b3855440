#include "ui/toolkit/Controls.h"

#include <QDialog>
#include <QFontDatabase>
#include <QStyle>

namespace tamberlin::ui {

QFont DesignFont(int pixelHeight, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void Place(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

Panel::Panel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
}

Bevel::Bevel(QWidget* parent, const QString& name) : QFrame(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ProgressBar::ProgressBar(QWidget* parent, const QString& name) : QProgressBar(parent)
{
    setObjectName(name);
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void ProgressBar::SetPosition(int position)
{
    setValue(position);
    repaint();
}

StaticText::StaticText(QWidget* parent, const QString& name, Qt::Alignment alignment, const QFont& font)
    : QLabel(parent)
{
    setObjectName(name);
    setAlignment(alignment | Qt::AlignTop);
    setFont(font);
    setTextFormat(Qt::PlainText);
}

void StaticText::SetCaption(const QString& caption)
{
    setText(caption);
    repaint();
}

void StaticText::FitFontToWidth()
{
    constexpr int kSmallestReadable = 9;
    QFont fitted = font();
    while (QFontMetrics(fitted).horizontalAdvance(text()) > width() && fitted.pixelSize() > kSmallestReadable) {
        fitted.setPixelSize(fitted.pixelSize() - 1);
    }
    setFont(fitted);
}

Button::Button(QWidget* parent, const QString& name, const QString& caption) : QPushButton(caption, parent)
{
    setObjectName(name);
    setAutoDefault(false);
}

BitBtn::BitBtn(QWidget* parent, const QString& name, Kind kind, const QString& caption)
    : QPushButton(parent), kind_(kind)
{
    setObjectName(name);
    setAutoDefault(false);
    auto* dialog = qobject_cast<QDialog*>(parent);
    switch (kind) {
    case Kind::Custom:
        setText(caption);
        break;
    case Kind::OK:
        setText(QStringLiteral("OK"));
        setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        setDefault(true);
        if (dialog) {
            connect(this, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
        }
        break;
    case Kind::Cancel:
        setText(QStringLiteral("Cancel"));
        setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        if (dialog) {
            connect(this, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        }
        break;
    }
}

void BitBtn::SetCaption(const QString& caption)
{
    setText(caption);
    repaint();
}

} // namespace tamberlin::ui
