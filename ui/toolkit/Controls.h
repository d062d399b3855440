// The controls the windows are built from. Each gives what the windows
// expect of it (place and size in designed pixels, caption, alignment, own
// font) and nothing more; how it looks is the backend's (ui/toolkit/qt on
// Linux, ui/toolkit/win32 on Windows).
//
// Controls are made with new and belong to the container they are made in,
// which deletes them with itself, as the forms' components do.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/Mnemonics.h"
#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

namespace backend {
struct Widget;
struct Notify;
} // namespace backend

class Container;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Container* Parent() const { return parent_; }

    // Left, top, width and height in the parent's client area, as
    // designed; where the window is larger than designed, the control
    // moves and grows by its growth.
    void SetBounds(Rect bounds);
    void SetGrowth(Growth growth);
    // Where the control stands now, in its window as it is.
    Rect Bounds() const { return bounds_; }
    Rect DesignedBounds() const { return designed_; }

    void SetVisible(bool visible);
    // Visible on the screen: itself and every container it lies in.
    bool Showing() const;
    bool Visible() const { return visible_; }

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // The keyboard's focus, in the control's window.
    void SetFocus();
    bool Focused() const;

    // A control without a font of its own uses its container's.
    void SetFont(Font font);
    Font GetFont() const;

    // The text shown when the pointer rests on the control.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return hint_; }

    backend::Widget* Native() const { return widget_; }

protected:
    Control(Container* parent, std::string name);
    // Backends create the platform's control here, once the parent is set.
    void Attach(backend::Widget* widget);
    // Called when the font in effect may have changed.
    virtual void FontChanged();
    // Places the control where its window's growth puts it.
    void Place();

    // What the user did, as the platform reports it (backend::Notify).
    friend struct backend::Notify;
    virtual void NativeClick() {}
    virtual void NativeSelect(int) {}
    virtual void NativeActivate(int) {}
    virtual void NativePopupOpening() {}
    virtual void NativeChoose(int) {}

private:
    friend class Container;
    Container* parent_;
    std::string name_;
    backend::Widget* widget_ = nullptr;
    Rect designed_;
    Rect bounds_;
    Growth growth_;
    bool visible_ = true;
    bool enabled_ = true;
    std::optional<Font> font_;
    std::string hint_;
};

// A control that holds others and deletes them with itself.
class Container : public Control {
public:
    ~Container() override;
    const std::vector<Control*>& Children() const { return children_; }
    // The control of this name inside, at any depth; nullptr when none.
    Control* Find(const std::string& name) const;
    // The control with the keyboard's focus inside, at any depth; nullptr
    // when none has it.
    Control* FocusedControl() const;

    // Tab goes from each control to the next in order, from the last to the
    // first; reading order, where the controls were made in another.
    void SetTabOrder(const std::vector<Control*>& order);

    // How much larger than designed the container is, which its controls
    // grow by; places them anew.
    void SetExtra(Size extra);
    Size Extra() const { return extra_; }

protected:
    Container(Container* parent, std::string name);
    void FontChanged() override;

private:
    friend class Control;
    std::vector<Control*> children_;
    Size extra_;
};

// A panel with a raised bevel inside and none outside; no caption.
class Panel : public Container {
public:
    Panel(Container& parent, std::string name);
};

// A sunken box drawn around other controls.
class Bevel : public Control {
public:
    Bevel(Container& parent, std::string name);
};

// A bar of range 0 to 100 without text.
class ProgressBar : public Control {
public:
    ProgressBar(Container& parent, std::string name);
    void SetPosition(int position);
    int Position() const { return position_; }
    int Min() const { return 0; }
    int Max() const { return 100; }

private:
    int position_ = 0;
};

// A text of fixed size whatever it says; centred texts sit at the top of
// their rectangle.
class StaticText : public Control {
public:
    StaticText(Container& parent, std::string name, Alignment alignment, std::optional<Font> font = std::nullopt);
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    Alignment GetAlignment() const { return alignment_; }
    // For a fixed text designed for a narrower font than this platform's:
    // makes its own font just small enough for the text to fit the width.
    void FitFontToWidth();
    // Shows a shortened form of the caption, which stays as it is and
    // becomes the hint; until the caption is set again.
    void ShowShortened(const std::string& shown);
    // What the control shows: the caption, or its shortened form.
    const std::string& Shown() const { return shown_; }

private:
    std::string caption_;
    std::string shown_;
    Alignment alignment_;
};

// A label: the same, drawn without a control of its own on some platforms.
using Label = StaticText;

// A push button whose click runs a handler. The caption it is made with
// marks its mnemonic ("Extract &Directory": Alt+D presses it); one set
// later is shown as it is, unless set with its marks.
class Button : public Control {
public:
    Button(Container& parent, std::string name, const std::string& markedCaption);
    void SetCaption(const std::string& caption);
    void SetMarkedCaption(const std::string& markedCaption);
    const std::string& Caption() const { return caption_.text; }
    std::string Mnemonic() const { return caption_.Mnemonic(); }
    // As the user pressing it: runs OnClick when enabled.
    virtual void Click();

    Handler OnClick;

protected:
    enum class Style { Push, OK, Cancel };
    Button(Container& parent, std::string name, const std::string& markedCaption, Style style);

private:
    void NativeClick() override { Click(); }
    void ShowCaption(MarkedCaption caption);
    MarkedCaption caption_;
};

// A button with a standard kind. OK and Cancel take their caption and
// picture from the platform, close their form with their modal result, and
// answer Enter (OK) or Esc (Cancel; see Form for Esc in a window without
// one), their keys instead of a mnemonic. A custom one is a plain button.
class BitBtn : public Button {
public:
    enum class Kind { Custom, OK, Cancel };
    BitBtn(Container& parent, std::string name, Kind kind, const std::string& markedCaption = {});
    Kind GetKind() const { return kind_; }
    // Enter presses it.
    bool IsDefault() const { return kind_ == Kind::OK; }
    void Click() override;

private:
    Kind kind_;
};

// Breaks text into lines no wider than width at its spaces, for a text
// control that shows them; a word wider than a line stands on its own, and
// the text's own line breaks stay.
std::string WrapText(const Font& font, const std::string& text, int width);

// The width a text needs in a font, in designed pixels.
int TextWidth(const Font& font, const std::string& text);
// The text shortened in its middle, with an ellipsis, to fit width.
std::string ElideMiddle(const Font& font, const std::string& text, int width);

} // namespace tamberlin::ui
