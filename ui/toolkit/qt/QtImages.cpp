// Previews decoded by Qt's image readers, scaled while they are decoded.
#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include "ui/toolkit/Picture.h"
#include "ui/toolkit/qt/QtBackend.h"

namespace tamberlin::ui::backend {

// Reads the encoded bytes in place without copying them. The header size is checked before any
// pixels are decoded: it must be valid, non-empty and within kLargestDecodedPixels, or null is
// returned. The reader scales while decoding, and null is returned if decoding fails.
std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit)
{
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(encoded.data()), static_cast<qsizetype>(encoded.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty() ||
        static_cast<uint64_t>(full.width()) * static_cast<uint64_t>(full.height()) > kLargestDecodedPixels) {
        return nullptr;
    }
    // The JPEG decoder scales by its DCT while decoding, to an eighth at
    // most, before it smooths to the size asked for.
    const Size fitted = FittedSize({full.width(), full.height()}, fit);
    reader.setScaledSize(QSize(fitted.width, fitted.height));
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return nullptr;
    }
    // Converted to the format AsQImage assumes when it wraps the pixels for drawing.
    const QImage pixels = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto image = std::make_shared<Image>();
    image->width = pixels.width();
    image->height = pixels.height();
    image->pixels.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
    // Copied one scan line at a time into rows packed at exactly width pixels each.
    for (int y = 0; y < image->height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(pixels.constScanLine(y));
        std::copy(line, line + image->width, image->pixels.begin() + static_cast<ptrdiff_t>(y) * image->width);
    }
    return image;
}

Size ScreenPixels(Size designed)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // A designed size of 100x50 on a screen with ratio 1.5 becomes 150x75.
    return {qRound(designed.width * ratio), qRound(designed.height * ratio)};
}

} // namespace tamberlin::ui::backend
