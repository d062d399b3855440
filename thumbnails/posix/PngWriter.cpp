#include "thumbnails/posix/PngWriter.h"

#include <csetjmp>
#include <memory>
#include <utility>

#include <png.h>

namespace tamberlin::thumbnails {

namespace {

// What an encoding touches, apart from the stack that a failure jumps out of.
struct Encoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> bytes;
};

void Append(png_structp png, png_bytep bytes, png_size_t count)
{
    auto& e = *static_cast<Encoding*>(png_get_io_ptr(png));
    e.bytes.insert(e.bytes.end(), bytes, bytes + count);
}

void Flush(png_structp) {}

void Quiet(png_structp, png_const_charp) {}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool Encode(Encoding& e, const Pixels& pixels)
{
    if (setjmp(png_jmpbuf(e.png)) != 0) {
        return false;
    }
    png_set_write_fn(e.png, &e, Append, Flush);
    // Stored, not compressed: the smallest window and hash then cost the
    // least memory to set up, and filters would only slow it down.
    png_set_compression_level(e.png, 0);
    png_set_compression_mem_level(e.png, 1);
    png_set_compression_window_bits(e.png, 9);
    png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(e.png, e.info, static_cast<png_uint_32>(pixels.size.width),
                 static_cast<png_uint_32>(pixels.size.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(e.png, e.info);
    const size_t stride = static_cast<size_t>(pixels.size.width) * 3;
    for (int y = 0; y < pixels.size.height; ++y) {
        png_write_row(e.png, pixels.bytes.data() + static_cast<size_t>(y) * stride);
    }
    png_write_end(e.png, e.info);
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> EncodePng(const Pixels& pixels)
{
    if (pixels.channels != 3 || pixels.size.width < 1 || pixels.size.height < 1) {
        return std::nullopt;
    }
    auto e = std::make_unique<Encoding>();
    // Stored rows with their filter bytes, and room for the headers of the
    // deflate blocks and of the chunks (one each 8 KiB): the bytes then
    // never move while libpng appends.
    const size_t rows = static_cast<size_t>(pixels.size.height) * (static_cast<size_t>(pixels.size.width) * 3 + 1);
    e->bytes.reserve(rows + rows / 256 + 1024);
    e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (e->png == nullptr) {
        return std::nullopt;
    }
    e->info = png_create_info_struct(e->png);
    const bool encoded = e->info != nullptr && Encode(*e, pixels);
    png_destroy_write_struct(&e->png, &e->info);
    if (!encoded) {
        return std::nullopt;
    }
    return std::move(e->bytes);
}

} // namespace tamberlin::thumbnails
