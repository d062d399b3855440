/*
 * Caches a decoded picture per file path on the GUI thread while detached worker threads read and
 * decode them. Get marks a path most recently used and queues a job stamped with the current
 * generation. Workers take the newest job, run the reader and decoder outside the lock, and post
 * the result back. There Arrived drops stale or already settled results, stores the picture, trims
 * to the byte budget and runs the waiting handlers. Clear bumps the generation, and the destructor
 * detaches the cache so workers exit and late results are ignored.
 */
#include "ui/toolkit/Thumbnails.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Backend.h"
#include "ui/toolkit/Background.h"

namespace tamberlin::ui {

namespace {

// More readings asked for than this and the oldest are dropped: a list
// scrolled through quickly asks for rows that left the screen long ago.
constexpr size_t kMostWaiting = 256;

} // namespace

// What the workers share with the GUI thread. The workers hold it: one
// whose reading never comes back (a stalled card) keeps it, not the window.
struct Thumbnails::Shared {
    Reader reader;
    Size fit;
    std::mutex mutex;
    std::condition_variable wake;
    // Workers pop from the back, so the latest request is read first; overflow in Get drops from
    // the front.
    std::deque<std::pair<uint64_t, std::string>> waiting; // the newest last
    // Bumped by Clear; each job carries the value current when it was queued, and Arrived discards
    // results whose value no longer matches.
    uint64_t generation = 0;
    bool ending = false;
    Thumbnails* owner = nullptr; // on the GUI thread; nullptr once it is gone
};

Thumbnails::Thumbnails(Size fit, size_t budget, Reader reader, int workers)
    : fit_(fit), budget_(budget), shared_(std::make_shared<Shared>())
{
    shared_->reader = std::move(reader);
    // Decoding uses screen pixels, while fit_ keeps the designed size that Fit reports.
    shared_->fit = backend::ScreenPixels(fit);
    shared_->owner = this;
    for (int i = 0; i < workers; ++i) {
        // Each worker holds its own copy of the shared pointer, so Shared lives until the last
        // worker and the last posted result are done with it.
        StartDetached([shared = shared_] {
            for (;;) {
                std::pair<uint64_t, std::string> job;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->ending || !shared->waiting.empty(); });
                    // Checked before the queue, so waiting jobs are abandoned once the destructor
                    // has run.
                    if (shared->ending) {
                        return;
                    }
                    job = std::move(shared->waiting.back());
                    shared->waiting.pop_back();
                }
                std::shared_ptr<const Image> picture;
                std::string note;
                try {
                    Read read = shared->reader(job.second);
                    note = std::move(read.note);
                    if (!read.bytes.empty()) {
                        picture = DecodeImage(read.bytes, shared->fit);
                    }
                } catch (...) {
                    // A file that cannot be read or decoded has no picture.
                }
                // Posted even without a picture, so the entry leaves Loading and its handlers run.
                PostToGui([shared, generation = job.first, path = std::move(job.second), picture,
                           note = std::move(note)]() mutable {
                    if (shared->owner != nullptr) {
                        shared->owner->Arrived(generation, path, picture, std::move(note));
                    }
                });
            }
        });
    }
}

Thumbnails::~Thumbnails()
{
    // A waiting worker sees ending and the emptied queue together; a worker still inside the
    // reader finishes, and its posted result then finds owner null.
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->ending = true;
    shared_->waiting.clear();
    shared_->wake.notify_all();
}

Thumbnails::Entry Thumbnails::Get(const std::string& path, Handler ready)
{
    if (const auto found = cache_.find(path); found != cache_.end()) {
        Used(found->second, path);
        // A settled entry returns at once, and its handler is neither queued nor called.
        if (found->second.entry.state == State::Loading && ready) {
            found->second.waiting.push_back(std::move(ready));
        }
        return found->second.entry;
    }
    uses_.push_front(path);
    Known& known = cache_[path];
    known.use = uses_.begin();
    if (ready) {
        known.waiting.push_back(std::move(ready));
    }
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.emplace_back(shared_->generation, path);
    // With 256 jobs already waiting, the 257th request drops the oldest one; its cache entry and
    // any handlers waiting on it are discarded without being called.
    if (shared_->waiting.size() > kMostWaiting) {
        // Forgotten, so that it is asked for again when it is drawn again.
        const std::string dropped = shared_->waiting.front().second;
        shared_->waiting.pop_front();
        if (const auto it = cache_.find(dropped); it != cache_.end() && it->second.entry.state == State::Loading) {
            uses_.erase(it->second.use);
            cache_.erase(it);
        }
    }
    shared_->wake.notify_one();
    return known.entry;
}

std::optional<Thumbnails::Entry> Thumbnails::Peek(const std::string& path) const
{
    const auto found = cache_.find(path);
    return found != cache_.end() ? std::optional<Entry>(found->second.entry) : std::nullopt;
}

void Thumbnails::Clear()
{
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->waiting.clear();
    }
    cache_.clear();
    uses_.clear();
    bytes_ = 0;
}

void Thumbnails::Arrived(uint64_t generation, const std::string& path, std::shared_ptr<const Image> picture,
                         std::string note)
{
    {
        std::lock_guard lock(shared_->mutex);
        if (generation != shared_->generation) {
            return;
        }
    }
    const auto found = cache_.find(path);
    // A path dropped by overflow and asked for again can have two readings in flight: the first to
    // arrive settles it, and the second finds it no longer Loading.
    if (found == cache_.end() || found->second.entry.state != State::Loading) {
        return;
    }
    Known& known = found->second;
    known.entry.state = picture != nullptr ? State::Shown : State::None;
    bytes_ += picture != nullptr ? picture->Bytes() : 0;
    known.entry.picture = std::move(picture);
    known.entry.note = known.entry.picture == nullptr ? std::move(note) : std::string();
    // Moved out before Trim, which may erase this very entry when it is among the least recently
    // used.
    std::vector<Handler> waiting = std::move(known.waiting);
    Trim();
    for (const Handler& ready : waiting) {
        CallHandler(ready);
    }
}

void Thumbnails::Used(Known& known, const std::string& path)
{
    uses_.erase(known.use);
    uses_.push_front(path);
    known.use = uses_.begin();
}

void Thumbnails::Trim()
{
    // The pictures used longest ago go first; readings in progress stay.
    for (auto it = uses_.end(); bytes_ > budget_ && it != uses_.begin();) {
        --it;
        const auto found = cache_.find(*it);
        if (found->second.entry.state == State::Loading) {
            continue;
        }
        if (found->second.entry.picture != nullptr) {
            bytes_ -= found->second.entry.picture->Bytes();
        }
        cache_.erase(found);
        it = uses_.erase(it);
    }
}

} // namespace tamberlin::ui
