#include "ui/toolkit/Background.h"

#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"

namespace tamberlin::ui {

namespace {

using Clock = std::chrono::steady_clock;

// About what a screen shows in a second: a bar moved more often than this
// only costs repaints nobody sees.
constexpr auto kRunInterval = std::chrono::milliseconds(16);

struct Call {
    std::function<void()> run;
    const void* mergeKey;
};

struct Queue {
    std::mutex mutex;
    std::deque<Call> calls;
    bool wakePending = false;
    Clock::time_point lastRun{};
};

// Never destroyed: a read that comes back after the program has begun to
// end may still queue its answer.
Queue& TheQueue()
{
    static Queue* const queue = new Queue;
    return *queue;
}

} // namespace

void PostToGui(std::function<void()> call, const void* mergeKey)
{
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    if (mergeKey != nullptr && !queue.calls.empty() && queue.calls.back().mergeKey == mergeKey) {
        queue.calls.back().run = std::move(call);
    } else {
        queue.calls.push_back({std::move(call), mergeKey});
    }
    if (!queue.wakePending) {
        queue.wakePending = true;
        const auto since = Clock::now() - queue.lastRun;
        const auto wait = since >= kRunInterval ? Clock::duration::zero() : kRunInterval - since;
        backend::WakeGui(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    }
}

void RunQueuedCalls()
{
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.wakePending = false;
        queue.lastRun = Clock::now();
    }
    // One at a time, so that a call which runs a modal window leaves the
    // calls behind it to the loop that window runs, in their order.
    for (;;) {
        std::function<void()> run;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.calls.empty()) {
                return;
            }
            run = std::move(queue.calls.front().run);
            queue.calls.pop_front();
        }
        CallHandler(run);
    }
}

bool OnGuiThread() { return backend::OnGuiThread(); }

void CallOnGui(const std::function<void()>& call)
{
    if (OnGuiThread()) {
        RunQueuedCalls();
        call();
        return;
    }
    std::promise<void> done;
    PostToGui([&] {
        try {
            call();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void RunInBackground(const std::function<void()>& work)
{
    backend::Loop* loop = backend::NewLoop();
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Behind everything the work queued.
        PostToGui([loop] { backend::QuitLoop(loop); });
    });
    backend::RunLoop(loop);
    worker.join();
    RunQueuedCalls();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void StartDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

struct Timer::State {
    int id = 0;
    bool active = false;
};

Timer::Timer() : state_(std::make_shared<State>()) {}

Timer::~Timer() { Stop(); }

void Timer::Start(int milliseconds, Handler onTick, bool repeat)
{
    Stop();
    state_->active = true;
    std::weak_ptr<State> state = state_;
    state_->id = backend::StartTimer(milliseconds, repeat, [state, onTick = std::move(onTick), repeat] {
        if (auto alive = state.lock()) {
            if (!repeat) {
                alive->active = false;
                alive->id = 0;
            }
            CallHandler(onTick);
        }
    });
}

void Timer::Stop()
{
    if (state_->id != 0) {
        backend::StopTimer(state_->id);
    }
    state_->id = 0;
    state_->active = false;
}

bool Timer::Active() const { return state_->active; }

} // namespace tamberlin::ui
