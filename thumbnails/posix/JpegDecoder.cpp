#include "thumbnails/posix/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "core/x3f/ExifOrientation.h"

namespace tamberlin::thumbnails {

namespace {

// A stream that claims more pixels than this is not decoded: a hostile
// header must not make the decoder work for minutes.
constexpr uint64_t kLargestPixels = 120'000'000;
// What the decoder may allocate: a progressive stream keeps all its
// coefficients, and one that needs more is refused rather than swapped.
constexpr long kDecoderMemory = 96L << 20;
constexpr size_t kReadPiece = 64 * 1024;

// Everything a decoding touches, in one place that outlives a jump out of
// the decoder: no object with a destructor lives on the stack between the
// jump's start and its end.
struct Decoding {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jmp_buf failed{};
    jpeg_source_mgr source{};
    InputFile* input = nullptr;
    uint64_t next = 0; // of the file, to be read
    uint64_t end = 0;
    std::vector<uint8_t> piece = std::vector<uint8_t>(kReadPiece);
    std::vector<uint8_t> row;
    std::optional<RowShrinker> shrinker;
    DecodedPreview result;
};

Decoding& Of(j_common_ptr info) { return *static_cast<Decoding*>(info->client_data); }

[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(Of(info).failed, 1); }
// The warnings of damaged data are the viewer's business, not the factory's log.
void Quiet(j_common_ptr) {}

void Start(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr info)
{
    Decoding& d = Of(reinterpret_cast<j_common_ptr>(info));
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(d.piece.size(), d.end - d.next));
    d.input->Seek(d.next);
    size_t got = wanted != 0 ? d.input->Read(d.piece.data(), wanted) : 0;
    if (got == 0) {
        // The stream ends early: an end-of-image marker ends it, as the
        // decoder asks, and what was decoded stays.
        d.piece[0] = 0xFF;
        d.piece[1] = JPEG_EOI;
        got = 2;
    }
    d.next += got;
    d.source.next_input_byte = d.piece.data();
    d.source.bytes_in_buffer = got;
    return TRUE;
}

void Skip(j_decompress_ptr info, long count)
{
    Decoding& d = Of(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0) {
        return;
    }
    const auto skip = static_cast<uint64_t>(count);
    if (skip <= d.source.bytes_in_buffer) {
        d.source.next_input_byte += skip;
        d.source.bytes_in_buffer -= static_cast<size_t>(skip);
        return;
    }
    d.next = std::min(d.end, d.next + (skip - d.source.bytes_in_buffer));
    d.source.bytes_in_buffer = 0;
}

void Stop(j_decompress_ptr) {}

// The largest reduction the DCT offers that still leaves at least the
// fitted size, so that the shrinking after it has pixels to average.
unsigned Reduction(Size full, Size fitted)
{
    for (unsigned denominator : {8u, 4u, 2u}) {
        const auto reduced = [&](int side) { return (static_cast<unsigned>(side) + denominator - 1) / denominator; };
        if (reduced(full.width) >= static_cast<unsigned>(fitted.width) &&
            reduced(full.height) >= static_cast<unsigned>(fitted.height)) {
            return denominator;
        }
    }
    return 1;
}

std::optional<int> ExifOf(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            if (const std::optional<int> orientation =
                    ExifOrientationOfSegment(std::span(marker->data, marker->data_length))) {
                return orientation;
            }
        }
    }
    return std::nullopt;
}

// The decoding itself; d was made ready by the caller. False when the
// decoder gave up.
bool Decode(Decoding& d, int longest)
{
    if (setjmp(d.failed) != 0) {
        return false;
    }
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    d.result.full = {static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)};
    if (uint64_t{d.info.image_width} * d.info.image_height > kLargestPixels) {
        return false;
    }
    d.result.exifOrientation = ExifOf(d.info);
    const Size fitted = FitLongest(d.result.full, longest);
    d.info.scale_num = 1;
    d.info.scale_denom = Reduction(d.result.full, fitted);
    d.info.out_color_space = JCS_RGB;
    // The averaging after it smooths as well as the finer upsampling would.
    d.info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d.info);
    const Size decoded{static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height)};
    d.shrinker.emplace(decoded, fitted, 3);
    d.row.resize(static_cast<size_t>(decoded.width) * 3);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = d.row.data();
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
            return false;
        }
        d.shrinker->Add(d.row.data());
    }
    // The rest of the stream holds nothing more to see.
    jpeg_abort_decompress(&d.info);
    d.result.pixels = d.shrinker->Take();
    return true;
}

} // namespace

std::optional<DecodedPreview> DecodeToFit(InputFile& input, uint64_t from, uint64_t length, int longest)
{
    auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = Fail;
    d->errors.output_message = Quiet;
    jpeg_create_decompress(&d->info);
    d->info.client_data = d.get();
    d->info.mem->max_memory_to_use = kDecoderMemory;
    d->input = &input;
    d->next = from;
    d->end = from + length;
    d->source.init_source = Start;
    d->source.fill_input_buffer = Fill;
    d->source.skip_input_data = Skip;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = Stop;
    d->info.src = &d->source;
    const bool decoded = Decode(*d, longest);
    jpeg_destroy_decompress(&d->info);
    if (!decoded || input.Failed()) {
        return std::nullopt;
    }
    return std::move(d->result);
}

} // namespace tamberlin::thumbnails
