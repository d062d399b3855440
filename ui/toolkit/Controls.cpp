/*
 * Implements the tree of controls and their placement. Each control adds itself to its parent
 * container when made and removes itself when destroyed, and a container deletes whatever children
 * remain before its own widget goes. A control's current rectangle comes from its designed bounds
 * plus a share, set by its growth, of the extra size its container holds; SetExtra places the
 * direct children anew. A font is looked up the parent chain to the first control that has one,
 * and font changes are passed down through containers. Concrete controls create their platform
 * widget in their constructors and hand it to Attach.
 */
#include "ui/toolkit/Controls.h"

#include <algorithm>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"
#include "ui/toolkit/Forms.h"

namespace tamberlin::ui {

Control::Control(Container* parent, std::string name) : parent_(parent), name_(std::move(name))
{
    if (parent_ != nullptr) {
        // Being in children_ is what lets the container delete this control and lets Find and
        // FocusedControl reach it.
        parent_->children_.push_back(this);
    }
}

Control::~Control()
{
    if (parent_ != nullptr) {
        // Leaving the parent's list here is what makes the container's destructor loop end, since
        // it keeps deleting children_.back() until the list is empty.
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    backend::Destroy(widget_);
}

void Control::Attach(backend::Widget* widget)
{
    widget_ = widget;
    // Attach pushes the font in effect, which may be inherited, so a widget shows its container's
    // font without SetFont ever being called on it.
    backend::SetFont(widget_, GetFont());
}

void Control::SetBounds(Rect bounds)
{
    designed_ = bounds;
    Place();
}

void Control::SetGrowth(Growth growth)
{
    growth_ = growth;
    Place();
}

void Control::Place()
{
    const Size extra = parent_ != nullptr ? parent_->Extra() : Size{};
    // Rounds half up. The right edge moves by share(left + width) and the width is taken as the
    // difference, so the two edges never drift apart from rounding. For example, growth left 0.5
    // and width 0.5 with 101 extra pixels moves the left edge by 51 and grows the width by 101 -
    // 51 = 50.
    const auto share = [](double part, int whole) { return static_cast<int>(part * whole + 0.5); };
    const int left = share(growth_.left, extra.width);
    const int top = share(growth_.top, extra.height);
    bounds_ = {designed_.left + left, designed_.top + top,
               designed_.width + share(growth_.left + growth_.width, extra.width) - left,
               designed_.height + share(growth_.top + growth_.height, extra.height) - top};
    backend::SetBounds(widget_, bounds_);
}

void Control::SetFocus() { backend::SetFocus(widget_); }

bool Control::Focused() const { return backend::HasFocus(widget_); }

void Control::SetVisible(bool visible)
{
    visible_ = visible;
    backend::SetVisible(widget_, visible);
}

bool Control::Showing() const { return backend::IsShowing(widget_); }

void Control::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    backend::SetEnabled(widget_, enabled);
}

void Control::SetFont(Font font)
{
    font_ = font;
    FontChanged();
}

Font Control::GetFont() const
{
    if (font_) {
        return *font_;
    }
    // With no font of its own anywhere up to the top, the control falls back to a
    // default-constructed Font.
    return parent_ != nullptr ? parent_->GetFont() : Font{};
}

void Control::FontChanged() { backend::SetFont(widget_, GetFont()); }

void Control::SetHint(const std::string& hint)
{
    hint_ = hint;
    backend::SetHint(widget_, hint);
}

Container::Container(Container* parent, std::string name) : Control(parent, std::move(name)) {}

Container::~Container()
{
    // The children go first, the last made first, while this is whole.
    while (!children_.empty()) {
        // The Control base destructor runs after this loop, so every child is gone before this
        // container's own widget is destroyed.
        delete children_.back();
    }
}

Control* Container::Find(const std::string& name) const
{
    // Searches depth first, checking each child before its descendants. With duplicate names, the
    // match that comes first in creation order wins.
    for (Control* child : children_) {
        if (child->Name() == name) {
            return child;
        }
        if (const auto* inner = dynamic_cast<const Container*>(child)) {
            if (Control* found = inner->Find(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

Control* Container::FocusedControl() const
{
    for (Control* child : children_) {
        if (child->Focused()) {
            return child;
        }
        if (const auto* inner = dynamic_cast<const Container*>(child)) {
            if (Control* found = inner->FocusedControl()) {
                return found;
            }
        }
    }
    return nullptr;
}

void Container::SetTabOrder(const std::vector<Control*>& order)
{
    std::vector<backend::Widget*> widgets;
    for (Control* control : order) {
        // The widgets are passed on in the order given, and the backend links them.
        widgets.push_back(control->Native());
    }
    backend::SetTabOrder(widgets);
}

void Container::SetExtra(Size extra)
{
    extra_ = extra;
    // Only the direct children are placed anew. A nested container's children go on growing by
    // that container's own extra.
    for (Control* child : children_) {
        child->Place();
    }
}

void Container::FontChanged()
{
    // The container's own widget is updated first, then each child. A child that has its own font
    // keeps it.
    Control::FontChanged();
    for (Control* child : children_) {
        child->FontChanged();
    }
}

Panel::Panel(Container& parent, std::string name) : Container(&parent, std::move(name))
{
    Attach(backend::CreateControl(backend::Kind::Panel, parent.Native(), *this));
}

Bevel::Bevel(Container& parent, std::string name) : Control(&parent, std::move(name))
{
    Attach(backend::CreateControl(backend::Kind::Bevel, parent.Native(), *this));
}

ProgressBar::ProgressBar(Container& parent, std::string name) : Control(&parent, std::move(name))
{
    Attach(backend::CreateControl(backend::Kind::ProgressBar, parent.Native(), *this));
}

void ProgressBar::SetPosition(int position)
{
    // Clamped to 0..100, so 130 shows as 100 and -5 shows as 0.
    position_ = std::clamp(position, Min(), Max());
    backend::SetProgress(Native(), position_);
}

StaticText::StaticText(Container& parent, std::string name, Alignment alignment, std::optional<Font> font)
    : Control(&parent, std::move(name)), alignment_(alignment)
{
    Attach(
        backend::CreateControl(alignment == Alignment::Center ? backend::Kind::CentredText : backend::Kind::StaticText,
                               parent.Native(), *this));
    // The font is set after Attach, once the widget exists to take it.
    if (font) {
        SetFont(*font);
    }
}

void StaticText::SetCaption(const std::string& caption)
{
    caption_ = caption;
    ShowShortened(caption);
}

void StaticText::ShowShortened(const std::string& shown)
{
    shown_ = shown;
    backend::SetText(Native(), shown);
    // The hint is set only when the text is shortened. An unshortened caption clears any hint left
    // over from an earlier shortened one.
    SetHint(shown == caption_ ? std::string() : caption_);
}

void StaticText::FitFontToWidth()
{
    constexpr int kSmallestReadable = 9;
    Font fitted = GetFont();
    // Shrinks one pixel at a time and stops at 9 pixels, even if the text still does not fit. The
    // font ends up as the control's own font from then on.
    while (TextWidth(fitted, caption_) > Bounds().width && fitted.pixelHeight > kSmallestReadable) {
        --fitted.pixelHeight;
    }
    SetFont(fitted);
}

Button::Button(Container& parent, std::string name, const std::string& markedCaption)
    : Button(parent, std::move(name), markedCaption, Style::Push)
{
}

Button::Button(Container& parent, std::string name, const std::string& markedCaption, Style style)
    : Control(&parent, std::move(name))
{
    const backend::Kind kind = style == Style::OK       ? backend::Kind::OKButton
                               : style == Style::Cancel ? backend::Kind::CancelButton
                                                        : backend::Kind::Button;
    Attach(backend::CreateControl(kind, parent.Native(), *this));
    SetMarkedCaption(markedCaption);
}

void Button::SetCaption(const std::string& caption) { ShowCaption(MarkedCaption::Plain(caption)); }

void Button::SetMarkedCaption(const std::string& markedCaption) { ShowCaption(MarkedCaption::Parse(markedCaption)); }

void Button::ShowCaption(MarkedCaption caption)
{
    caption_ = std::move(caption);
    backend::SetText(Native(), caption_.Marked());
}

void Button::Click()
{
    // A disabled button ignores clicks, including ones made from code.
    if (Enabled()) {
        CallHandler(OnClick);
    }
}

namespace {

// The standard kinds take the platform's caption.
std::string StandardCaption(BitBtn::Kind kind, const std::string& custom)
{
    switch (kind) {
    case BitBtn::Kind::OK:
        // For OK and Cancel, any caption passed in is replaced.
        return "OK";
    case BitBtn::Kind::Cancel:
        return "Cancel";
    default:
        return custom;
    }
}

} // namespace

BitBtn::BitBtn(Container& parent, std::string name, Kind kind, const std::string& markedCaption)
    : Button(parent, std::move(name), StandardCaption(kind, markedCaption),
             kind == Kind::OK       ? Style::OK
             : kind == Kind::Cancel ? Style::Cancel
                                    : Style::Push),
      kind_(kind)
{
}

void BitBtn::Click()
{
    // Checked here as well, so that a disabled OK or Cancel button does not close its form.
    if (!Enabled()) {
        return;
    }
    Button::Click();
    if (kind_ == Kind::Custom) {
        return;
    }
    // OnClick runs first. Then the nearest enclosing Form is closed with OK or Cancel; with no
    // Form above, nothing closes.
    for (Container* up = Parent(); up != nullptr; up = up->Parent()) {
        if (auto* form = dynamic_cast<Form*>(up)) {
            form->Close(kind_ == Kind::OK ? ModalResult::OK : ModalResult::Cancel);
            return;
        }
    }
}

std::string WrapText(const Font& font, const std::string& text, int width)
{
    std::string out;
    std::string line;
    size_t start = 0;
    // Words are split at spaces and line breaks. A word is added to the current line unless the
    // line already holds text and the result would be too wide. For example, "ab cd" in a width
    // that fits "ab" but not "ab cd" gives "ab\ncd". Empty text yields one empty word and returns
    // "".
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(font, longer) > width) {
            out += line + "\n";
            line = word;
        } else {
            line = longer;
        }
        // A line break in the text ends the line even when it is empty, so blank lines stay.
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        // When end is the text's size, start moves past it and the loop ends.
        start = end + 1;
    }
    return out + line;
}

int TextWidth(const Font& font, const std::string& text) { return backend::TextWidth(font, text); }

std::string ElideMiddle(const Font& font, const std::string& text, int width)
{
    return backend::ElideMiddle(font, text, width);
}

} // namespace tamberlin::ui
