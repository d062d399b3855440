/*
 * Holds test hooks in process-wide slots: the folder opener, the address opener, the modal
 * watcher, and a stack of the open modal windows. Product code reads the openers through the
 * detail accessors. Modal windows report their start and end, so ActiveModal gives the innermost
 * one. ProcessEvents runs the backend's events and then the queued calls, and WaitFor polls it.
 * The remaining functions forward simulated input and queries to the backend with the control's
 * native handle.
 */
#include "ui/toolkit/Testing.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/toolkit/BackendTesting.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/Forms.h"

namespace tamberlin::ui::testing {

namespace {

// Function-local statics are built on first use, so the order in which files initialise their
// statics does not matter.
ModalWatcher& Watcher()
{
    static ModalWatcher watcher;
    return watcher;
}

std::vector<ModalWindow*>& Modals()
{
    static std::vector<ModalWindow*> modals;
    return modals;
}

FolderOpener& Opener()
{
    static FolderOpener opener;
    return opener;
}

AddressOpener& Browser()
{
    static AddressOpener opener;
    return opener;
}

} // namespace

void SetFolderOpener(FolderOpener opener) { Opener() = std::move(opener); }

const FolderOpener& detail::TheFolderOpener() { return Opener(); }

void SetAddressOpener(AddressOpener opener) { Browser() = std::move(opener); }

const AddressOpener& detail::TheAddressOpener() { return Browser(); }

void SetModalWatcher(ModalWatcher watcher) { Watcher() = std::move(watcher); }

// The one started last and not yet ended is the innermost.
ModalWindow* ActiveModal() { return Modals().empty() ? nullptr : Modals().back(); }

void detail::ModalStarted(ModalWindow& window)
{
    // Pushed before the watcher runs, so the watcher already sees this window as ActiveModal.
    Modals().push_back(&window);
    if (Watcher()) {
        // A copy: the watcher may replace itself.
        const ModalWatcher watcher = Watcher();
        watcher(window);
    }
}

void detail::ModalEnded(ModalWindow& window)
{
    auto& modals = Modals();
    // Removed by pointer wherever it is in the stack, and ending a window that is not there
    // changes nothing.
    modals.erase(std::remove(modals.begin(), modals.end(), &window), modals.end());
}

void ProcessEvents()
{
    backend::ProcessEvents();
    // Runs the queued calls after the backend's events, so calls posted while those events were
    // handled also run in this round.
    RunQueuedCalls();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is checked after each round of events, so a timeout of 0 still gets one round.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ProcessEvents();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // Sleeping 1 ms between rounds keeps the loop from spinning at full speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PressCloseBox(Window& window) { backend::PressCloseBox(window.Native()); }

void DropFiles(MainForm& window, const std::vector<std::string>& paths) { backend::DropFiles(window.Native(), paths); }

void PressKey(Control& control, Key key) { backend::PressKey(control.Native(), key); }

void TypeText(Control& control, const std::string& text) { backend::TypeText(control.Native(), text); }

void PressAccessKey(Window& window, char letter) { backend::PressAccessKey(window.Native(), letter); }

void Maximize(Window& window) { backend::Maximize(window.Native()); }

void Grow(Window& window, Size more) { backend::Grow(window.Native(), more); }

MenuItem* PressMnemonics(MainForm& window, char letter, const std::string& then)
{
    // The backend returns the index of the top-level menu it opened; a negative value means none.
    const int opened = backend::PressMnemonics(window.Native(), letter, then);
    // What an item chose may be waiting.
    ProcessEvents();
    const auto& menus = window.Menu().Items();
    // An index outside the bar's menus gives nullptr.
    return opened >= 0 && static_cast<size_t>(opened) < menus.size() ? menus[static_cast<size_t>(opened)].get()
                                                                     : nullptr;
}

std::string ShownLine(Control& list, int index) { return backend::ShownLine(list.Native(), index); }

std::string LineHint(Control& list, int index) { return backend::LineHint(list.Native(), index); }

int DropDownWidth(Control& combo) { return backend::DropDownWidth(combo.Native()); }

Rect ShownBounds(Control& control) { return backend::ShownBounds(control.Native()); }

bool SaveImage(Window& window, const std::string& pngPath) { return backend::SaveImage(window.Native(), pngPath); }

} // namespace tamberlin::ui::testing
