// Whether bytes form one JPEG stream, checked as they are fed in order and
// without holding them: the start-of-image marker, then segments whose
// lengths lead from marker to marker, entropy-coded data after each
// start-of-scan in which 0xFF is stuffed or a restart marker in order, and
// the end-of-image marker, after which only padding may follow. Cheap
// evidence that bytes joined from a card's clusters belong together:
// another file's cluster inside a preview breaks its markers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamberlin {

class JpegStreamCheck {
public:
    void Feed(const uint8_t* bytes, size_t count);
    // The stream ended with its end-of-image marker, and nothing but
    // padding (zeros, or ones) followed it.
    bool Whole() const { return state_ == State::Ended; }
    bool Failed() const { return state_ == State::Failed; }

private:
    enum class State { Start, StartMarker, Marker, MarkerByte, Length, Skip, Entropy, EntropyMarker, Ended, Failed };
    void Step(uint8_t byte);
    void OnMarker(uint8_t marker);
    // A byte of a segment's length, which counts itself.
    void OnLengthByte(uint8_t byte);
    // Past a segment: a scan's entropy-coded data follows its header,
    // another marker anything else.
    void EndSegment();
    // The byte after a 0xFF in entropy-coded data.
    void OnEntropyMarker(uint8_t byte);

    State state_ = State::Start;
    unsigned lengthBytes_ = 0;
    uint32_t length_ = 0;
    uint32_t skip_ = 0;
    bool scanAfterSegment_ = false;
    unsigned nextRestart_ = 0;
};

} // namespace tamberlin
