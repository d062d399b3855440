// Windows as the program's forms expect them: a designed size (outer, frame
// included, or of the client area), centred on the screen the first time
// they are shown and left where the user put them afterwards, a design
// font, and for dialogs a modal run that every close goes through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Menu.h"

namespace tamberlin::ui {

// What the window's frame offers the user.
struct FrameStyle {
    bool sizeable = true;
    bool systemMenu = true; // and with it the close box
    bool minimize = true;
    bool maximize = true;
    friend bool operator==(const FrameStyle&, const FrameStyle&) = default;
};
// A fixed dialog frame with nothing on it but the caption.
inline constexpr FrameStyle kDialogFrame{false, false, false, false};
// A fixed dialog frame with a close box.
inline constexpr FrameStyle kClosableDialogFrame{false, true, false, false};
// A window that can be resized, minimised, maximised and closed.
inline constexpr FrameStyle kSizeableFrame{true, true, true, true};
// A dialog that can be resized, maximised and closed, but stands by its
// owner, and is never made smaller than designed.
inline constexpr FrameStyle kSizeableDialogFrame{true, true, false, true};

// Whether a designed size is the whole window's or its client area's.
enum class SizeOf { Outer, Client };

class Window : public Container {
public:
    ~Window() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    void Show();
    void Hide();

    const FrameStyle& Frame() const { return frame_; }
    // On the screen, in designed pixels.
    Size OuterSize() const;
    Size ClientSize() const;
    void SetClientSize(Size size);
    // The part of the screen the window may use, in designed pixels.
    Size WorkArea() const;
    // Where the window stands on the screen, frame included, in designed
    // pixels.
    Rect ScreenBounds() const;
    // The window's size changed: its controls follow, by their growth, as
    // far as it is larger than designed. A window that can be resized is
    // never smaller.
    void Resized();

    // Asked before a close the user starts (the close box, the system
    // menu); false keeps the window open.
    virtual bool FormCloseQuery() { return true; }
    // Runs on every close, whatever starts it.
    virtual void FormClose() {}
    // Runs before every showing.
    virtual void FormShow() {}

protected:
    Window(Window* owner, std::string name, std::string caption, Size size, SizeOf sizeOf, FrameStyle frame, Font font);

private:
    friend class Form;
    friend class MainForm;
    Window* owner_;
    std::string caption_;
    Size designed_;
    SizeOf sizeOf_;
    FrameStyle frame_;
    std::vector<Window*> owned_; // deleted with this one
};

// The client area below a main window's menu, where its controls lie.
class ClientArea : public Container {
public:
    ClientArea(Container& window, std::string name, backend::Widget* widget);
};

// The main window: a menu bar over an otherwise empty client area. The
// program's event loop runs until it closes.
class MainForm : public Window {
public:
    MainForm(std::string name, std::string caption, Size outerSize, Font font);
    ~MainForm() override;

    MainMenu& Menu() { return *menu_; }
    ClientArea& Client() { return *client_; }
    // Closes the window, as its close box does but without asking.
    void Close();

    // Files or folders dropped on the window from a file manager, by their
    // paths; a drop is ignored while none is set.
    std::function<void(const std::vector<std::string>& paths)> OnFilesDropped;

private:
    std::unique_ptr<MainMenu> menu_;
    ClientArea* client_;
};

// A window shown modally over its owner. Closing it in any way (its close
// box, a button's modal result, Close) runs FormClose first.
//
// Escape leaves it the way the user would: it presses the Cancel button
// when there is one; else, on a window with a close box, it is the close
// box (FormCloseQuery first); else, when an OK button is the only way out,
// it presses OK, as the platforms' own message boxes take it.
class Form : public Window {
public:
    Form(Window& owner, std::string name, std::string caption, Size size, SizeOf sizeOf, FrameStyle frame, Font font);

    // Shows the window and returns when it is closed, with its modal result.
    ModalResult ShowModal();
    void Close(ModalResult result = ModalResult::Cancel);

    // Each showing centres the window over its owner, after FormShow has
    // sized it; by default it is centred on the screen the first time and
    // left where the user put it.
    void CentreOnOwnerEachTime() { centredOnOwner_ = true; }

private:
    bool modal_ = false;
    bool centredOnOwner_ = false;
};

} // namespace tamberlin::ui
