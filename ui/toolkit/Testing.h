// What the tests need of the toolkit to act as a user: answer modal windows
// as they come, let events run, press keys, and picture a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Types.h"

namespace tamberlin::ui {
class Control;
class Form;
class MainForm;
class MenuItem;
class Window;
} // namespace tamberlin::ui

namespace tamberlin::ui::testing {

enum class Key { Up, Down, Enter, Escape, Tab };

// A modal window on the screen: a form, or one of the standard message
// boxes.
class ModalWindow {
public:
    virtual ~ModalWindow() = default;
    // The form's name, or the message box's title.
    virtual std::string Name() const = 0;
    // A message box's text; empty for a form.
    virtual std::string Text() const = 0;
    // The form; nullptr for a message box.
    virtual Form* AsForm() = 0;
    // OK or Yes, Cancel or No.
    virtual void Answer(ModalResult result) = 0;
    // What Enter answers a message box, as Answer takes it; None for a
    // form, whose buttons say it.
    virtual ModalResult DefaultAnswer() const = 0;
    // As the user pressing a key in the window.
    virtual void PressKey(Key key) = 0;
};

// Called on the GUI thread once for each modal window, when it is on the
// screen and its modal run has begun; nullptr stops it.
using ModalWatcher = std::function<void(ModalWindow&)>;
void SetModalWatcher(ModalWatcher watcher);
// The innermost modal window on the screen, nullptr when none.
ModalWindow* ActiveModal();

// Dispatches the events waiting now.
void ProcessEvents();
// Dispatches events until condition holds or timeout ms have passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// As the user pressing the window's close box.
void PressCloseBox(Window& window);

// As the user dragging files or folders from a file manager and dropping
// them on the main window.
void DropFiles(MainForm& window, const std::vector<std::string>& paths);

// As the user pressing a key, or typing text, with the control focused.
void PressKey(Control& control, Key key);
void TypeText(Control& control, const std::string& text);

// As the user pressing Alt with letter in a window, to press the control
// whose mnemonic it is.
void PressAccessKey(Window& window, char letter);
// As the user maximising the window.
void Maximize(Window& window);
// As the user dragging the window's corner, by more designed pixels.
void Grow(Window& window, Size more);

// As the user pressing Alt with letter in the main window, then typing the
// letters of then one by one in the menu that opens, where a letter that
// picks an item chooses it. Gives the bar's menu that opened, nullptr when
// none did; a menu still open at the end is closed.
MenuItem* PressMnemonics(MainForm& window, char letter, const std::string& then = {});

// What a list shows at a line as drawn (a long name shortened), and the
// hint with the whole name.
std::string ShownLine(Control& list, int index);
std::string LineHint(Control& list, int index);
// How wide a drop-down list opens, in designed pixels.
int DropDownWidth(Control& combo);
// Where the control stands in its container's client area as the
// platform placed it, in designed pixels: what the user sees, where
// Control::Bounds is what the window asked for.
Rect ShownBounds(Control& control);

// Takes the place of the file manager that OpenFolderInFileManager starts:
// opener gets the folder and the file to select in it (or nothing) and
// answers whether it opened; nullptr puts the system's back.
using FolderOpener = std::function<bool(const std::string& folder, const std::string& selected)>;
void SetFolderOpener(FolderOpener opener);

// Takes the place of the web browser that OpenAddress starts; nullptr
// puts the system's back.
using AddressOpener = std::function<bool(const std::string& address)>;
void SetAddressOpener(AddressOpener opener);

// Writes a picture of the window, as on the screen, to a PNG file.
bool SaveImage(Window& window, const std::string& pngPath);

namespace detail {
// Backends and forms report modal windows here.
void ModalStarted(ModalWindow& window);
void ModalEnded(ModalWindow& window);
const FolderOpener& TheFolderOpener();
const AddressOpener& TheAddressOpener();
} // namespace detail

} // namespace tamberlin::ui::testing
