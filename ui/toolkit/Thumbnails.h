// Small pictures of many files, for lists that show what each file is: read
// and decoded on worker threads, never on the GUI thread, and kept per file
// in a cache of bounded size, the pictures drawn longest ago dropped first.
// A list shows only the rows on the screen, so the cache holds about those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/Picture.h"
#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

class Thumbnails {
public:
    // What a file gave: its encoded picture (its preview), or nothing and,
    // where it is known, why there is none, in words the user reads in the
    // picture's place.
    struct Read {
        Read(std::vector<uint8_t> encoded = {}, std::string why = {}) // NOLINT: a file's bytes are what it gave
            : bytes(std::move(encoded)), note(std::move(why))
        {
        }
        std::vector<uint8_t> bytes;
        std::string note;
    };
    // Reads a file's picture. Runs on a worker thread, and may block for as
    // long as the disk does: it must hold whatever it reads through.
    using Reader = std::function<Read(const std::string& path)>;

    enum class State {
        Loading, // being read or decoded, or waiting to be
        Shown,   // decoded: picture holds it
        None,    // no picture: none in the file, or it could not be decoded
    };
    struct Entry {
        State state = State::Loading;
        std::shared_ptr<const Image> picture;
        std::string note; // None: why, where the reader said; empty when the picture could not be decoded
    };

    // Pictures fitted into fit, in designed pixels, decoded as sharp as the
    // screen shows them; the cache keeps at most budget bytes of them.
    Thumbnails(Size fit, size_t budget, Reader reader, int workers = 2);
    ~Thumbnails();
    Thumbnails(const Thumbnails&) = delete;
    Thumbnails& operator=(const Thumbnails&) = delete;

    // What is known of path's picture now. When nothing is, its reading
    // starts, after those asked for later (the rows the user looks at now
    // come first), and ready runs on the GUI thread once it is known.
    Entry Get(const std::string& path, Handler ready);
    // What is known of path's picture, without starting to read it:
    // nothing when it is not in the cache.
    std::optional<Entry> Peek(const std::string& path) const;
    // The files listed changed: every picture and every reading not yet
    // begun is dropped, and readings that end later are not kept.
    void Clear();

    Size Fit() const { return fit_; }
    // The bytes the cache holds.
    size_t CachedBytes() const { return bytes_; }
    size_t CachedCount() const { return cache_.size(); }

private:
    struct Shared;
    struct Known {
        Entry entry;
        std::list<std::string>::iterator use;
        std::vector<Handler> waiting;
    };
    void Arrived(uint64_t generation, const std::string& path, std::shared_ptr<const Image> picture, std::string note);
    void Used(Known& known, const std::string& path);
    void Trim();

    Size fit_;
    size_t budget_;
    std::shared_ptr<Shared> shared_;
    std::unordered_map<std::string, Known> cache_;
    std::list<std::string> uses_; // the most recently used first
    size_t bytes_ = 0;
};

} // namespace tamberlin::ui
