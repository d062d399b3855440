// Disk work started from a window, run off the GUI thread, that the user
// can stop by closing the window: from the stop on, every read and write of
// the work fails, so it ends at once as on a failing disk, leaving nothing
// half-written.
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
    bool Run(const std::shared_ptr<tamberlin::FileSystem>& disk,
             const std::function<void(tamberlin::FileSystem&)>& work, const std::function<void(bool)>& grey);

    bool Running() const { return fs_ != nullptr; }
    // From any thread: the user stopped the work.
    bool Stopped() const { return stopped_; }

    // For the window's close query: true when nothing runs; else asks the
    // user, stops the work when they agree, and answers false: the window
    // closes once the work has ended. Work that can stop in its own way,
    // keeping what it has finished (a rescue's photos, still being put on
    // the disk), gives that way as stop; other work stops at once, every
    // read and write failing from then on.
    bool AllowClose(const std::function<void()>& stop = {});

private:
    tamberlin::StoppableFileSystem* fs_ = nullptr;
    std::atomic<bool> stopped_ = false;
};

// What the question says when a window closes while its work runs.
inline constexpr const char* kStopQuestion =
    "Tamberlin is still working. Stop now and close? Your files stay as they were, and nothing half-written is "
    "left behind.";
