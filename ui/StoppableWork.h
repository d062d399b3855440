// Disk work started from a window, run off the GUI thread, that the user
// can stop, by a Stop button or by closing the window: from the stop on,
// every read and write of the work fails, so it ends at once as on a
// failing disk, leaving nothing half-written.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/files/FileSystem.h"
#include "core/files/StoppableFileSystem.h"

class StoppableWork {
public:
    // Runs work through disk on a worker thread, with the window's controls
    // greyed by grey(true) until it ends; false when the user stopped it.
    // Work stopped may still have finished before the stop reached it: its
    // own outcome says what it did.
    bool Run(const std::shared_ptr<tamberlin::FileSystem>& disk,
             const std::function<void(tamberlin::FileSystem&)>& work, const std::function<void(bool)>& grey);

    bool Running() const { return fs_ != nullptr; }
    // From any thread: the user stopped the work.
    bool Stopped() const { return stopped_; }

    // Stops the work in hand, the window staying open. Work that can stop
    // in its own way, keeping what it has finished (a rescue's photos,
    // still being put on the disk), gives that way as stop; other work
    // stops at once, every read and write failing from then on.
    void Stop(const std::function<void()>& stop = {});

    // For the window's close query: true when nothing runs; else asks the
    // user, stops the work when they agree, and answers false: the command
    // that runs it says what became of it, and closes the window (Closing).
    bool AllowClose(const std::function<void()>& stop = {});
    // The user agreed to stop the work to close the window.
    bool Closing() const { return closing_; }
    void Closed() { closing_ = false; }

private:
    tamberlin::StoppableFileSystem* fs_ = nullptr;
    std::atomic<bool> stopped_ = false;
    bool closing_ = false;
};

// What the question says when a window closes while its work runs.
inline constexpr const char* kStopQuestion =
    "Tamberlin is still working. Stop now and close? Your files stay as they were, and nothing half-written is "
    "left behind.";

// The line a result gets when the window was to close, but the work had
// finished before the stop reached it.
inline constexpr const char* kFinishedBeforeStop = "It had finished before it could be stopped.";
