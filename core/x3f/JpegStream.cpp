#include "core/x3f/JpegStream.h"

namespace tamberlin {

void JpegStreamCheck::Feed(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count && state_ != State::Failed; ++i) {
        Step(bytes[i]);
    }
}

void JpegStreamCheck::OnMarker(uint8_t marker)
{
    if (marker == 0xD9) {
        state_ = State::Ended;
    } else if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) {
        state_ = State::Failed; // a second start, or a restart outside a scan
    } else if (marker == 0x01) {
        state_ = State::Marker; // no length follows
    } else {
        scanAfterSegment_ = marker == 0xDA;
        lengthBytes_ = 0;
        length_ = 0;
        state_ = State::Length;
    }
}

void JpegStreamCheck::OnLengthByte(uint8_t byte)
{
    length_ = length_ << 8 | byte;
    if (++lengthBytes_ != 2) {
        return;
    }
    if (length_ < 2) {
        state_ = State::Failed;
        return;
    }
    skip_ = length_ - 2;
    state_ = State::Skip;
    if (skip_ == 0) {
        EndSegment(); // nothing to skip: the state after the segment, at once
    }
}

void JpegStreamCheck::EndSegment()
{
    if (scanAfterSegment_) {
        state_ = State::Entropy;
        nextRestart_ = 0;
    } else {
        state_ = State::Marker;
    }
}

void JpegStreamCheck::OnEntropyMarker(uint8_t byte)
{
    if (byte == 0x00) {
        state_ = State::Entropy; // a stuffed 0xFF
    } else if (byte >= 0xD0 && byte <= 0xD7) {
        state_ = byte == 0xD0 + nextRestart_ ? State::Entropy : State::Failed;
        nextRestart_ = (nextRestart_ + 1) % 8;
    } else if (byte != 0xFF) {
        OnMarker(byte);
    }
}

void JpegStreamCheck::Step(uint8_t byte)
{
    switch (state_) {
    case State::Start:
        state_ = byte == 0xFF ? State::StartMarker : State::Failed;
        return;
    case State::StartMarker:
        state_ = byte == 0xD8 ? State::Marker : State::Failed;
        return;
    case State::Marker:
        state_ = byte == 0xFF ? State::MarkerByte : State::Failed;
        return;
    case State::MarkerByte:
        if (byte != 0xFF) { // 0xFF before a marker is fill
            OnMarker(byte);
        }
        return;
    case State::Length:
        OnLengthByte(byte);
        return;
    case State::Skip:
        if (skip_ != 0 && --skip_ != 0) {
            return;
        }
        EndSegment();
        return;
    case State::Entropy:
        if (byte == 0xFF) {
            state_ = State::EntropyMarker;
        }
        return;
    case State::EntropyMarker:
        OnEntropyMarker(byte);
        return;
    case State::Ended:
        if (byte != 0x00 && byte != 0xFF) {
            state_ = State::Failed;
        }
        return;
    case State::Failed:
        return;
    }
}

} // namespace tamberlin
