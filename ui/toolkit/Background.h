// Work off the GUI thread. Disk work never runs on the GUI thread, so that
// a slow or stalled card cannot freeze the windows; what the work shows
// reaches the windows as calls queued to the GUI thread, in their order.
#pragma once

#include <functional>
#include <memory>

#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

// Runs work on a worker thread and returns when it has ended, with every
// call it queued already run. Events are dispatched meanwhile: the windows
// repaint, move and answer, so the caller must keep the user from starting
// something twice.
void RunInBackground(const std::function<void()>& work);

// Starts work on a thread of its own and returns at once. For reads that
// may never come back (a stalled mount): nobody waits for it.
void StartDetached(std::function<void()> work);

// Queues a call to the GUI thread, from any thread. Calls run in the order
// queued. Consecutive calls with the same non-null key are merged into the
// last one, for values of which only the newest matters (a progress
// position); the queue is run at most about 60 times a second.
void PostToGui(std::function<void()> call, const void* mergeKey = nullptr);

// From a worker: runs call on the GUI thread after everything queued before
// it, and waits for it to return. On the GUI thread: runs everything queued,
// then call.
void CallOnGui(const std::function<void()>& call);

// Runs every queued call now; on the GUI thread only.
void RunQueuedCalls();

bool OnGuiThread();

// A handler run on the GUI thread after a delay, once or repeatedly.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Start(int milliseconds, Handler onTick, bool repeat = false);
    void Stop();
    bool Active() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tamberlin::ui
