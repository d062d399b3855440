/*
 * Decodes an encoded image held in memory with the Windows Imaging Component into a picture fitted
 * to a size the caller picks. DecodeWithWic opens frame 0 from a stream over the bytes, refuses an
 * empty frame or one above largestPixels, and asks fit for the target size. ReducedWhileDecoding
 * then lets a decoder that can scale while decoding give a smaller bitmap, and CopyScaled brings
 * whichever source results to the exact size in premultiplied BGRA. COM must already be started on
 * the calling thread.
 */
#include "thumbnails/win32/WicDecoder.h"

#include <windows.h>

#include <objidl.h>
#include <wincodec.h>

#include "thumbnails/win32/Held.h"

namespace tamberlin::thumbnails {

namespace {

// How a decoder scales while it decodes (a JPEG decoder by its DCT), as
// Windows declares it; MinGW-w64's headers leave it out.
const IID kSourceTransform = {0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};
// The methods stay in the order Windows declares them, since calls go through the vtable by
// position.
struct SourceTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT size, BYTE* pixels) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};

// The frame made smaller while it is decoded, where its decoder offers to
// (the JPEG decoder, by its DCT): to the nearest size it can at or above
// fitted, which the scaler then brings down to it. The frame itself when it
// cannot be; reduced holds the smaller one.
IWICBitmapSource* ReducedWhileDecoding(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, UINT width,
                                       Size fitted, Held<IWICBitmap>& reduced)
{
    Held<SourceTransform> transform;
    if (FAILED(frame->QueryInterface(kSourceTransform, reinterpret_cast<void**>(&transform)))) {
        return frame;
    }
    // GetClosestSize adjusts these in place to a size the decoder can give.
    UINT reducedWidth = static_cast<UINT>(fitted.width);
    UINT reducedHeight = static_cast<UINT>(fitted.height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // Nothing to gain when the decoder cannot shrink the width, and the copy below is laid out for
    // 24-bit BGR only.
    if (FAILED(transform->GetClosestSize(&reducedWidth, &reducedHeight)) ||
        FAILED(transform->GetClosestPixelFormat(&format)) || reducedWidth >= width ||
        !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        return frame;
    }
    // Rows padded to a multiple of four bytes: a width of 101 gives 303 bytes, padded to 304.
    const UINT stride = (reducedWidth * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * reducedHeight);
    if (FAILED(transform->CopyPixels(nullptr, reducedWidth, reducedHeight, &format, WICBitmapTransformRotate0, stride,
                                     static_cast<UINT>(pixels.size()), pixels.data())) ||
        FAILED(factory->CreateBitmapFromMemory(reducedWidth, reducedHeight, format, stride,
                                               static_cast<UINT>(pixels.size()), pixels.data(), &reduced))) {
        return frame;
    }
    // Belongs to the caller's reduced, which must outlive every use of the returned source.
    return reduced.p;
}

// source scaled to picture's size, in premultiplied 32-bit pixels.
bool CopyScaled(IWICImagingFactory* factory, IWICBitmapSource* source, WicPicture& picture)
{
    Held<IWICBitmapScaler> scaler;
    Held<IWICFormatConverter> converter;
    if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(source, static_cast<UINT>(picture.size.width), static_cast<UINT>(picture.size.height),
                                  WICBitmapInterpolationModeFant)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(scaler.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return false;
    }
    // One entry per pixel; the stride and buffer size passed count four bytes each.
    picture.pixels.resize(static_cast<size_t>(picture.size.width) * static_cast<size_t>(picture.size.height));
    return SUCCEEDED(converter->CopyPixels(nullptr, static_cast<UINT>(picture.size.width) * 4,
                                           static_cast<UINT>(picture.pixels.size() * 4),
                                           reinterpret_cast<BYTE*>(picture.pixels.data())));
}

} // namespace

std::optional<WicPicture> DecodeWithWic(std::span<const uint8_t> encoded, const std::function<Size(Size full)>& fit,
                                        uint64_t largestPixels)
{
    // InitializeFromMemory takes a DWORD size, so larger input would be cut off.
    if (encoded.size() > UINT32_MAX) {
        return std::nullopt;
    }
    Held<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory)))) {
        return std::nullopt;
    }
    Held<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()), static_cast<DWORD>(encoded.size())))) {
        return std::nullopt;
    }
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    // Metadata is read only when asked for, not while the decoder opens.
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        uint64_t{width} * height > largestPixels) {
        return std::nullopt;
    }
    WicPicture picture;
    picture.full = {static_cast<int>(width), static_cast<int>(height)};
    picture.size = fit(picture.full);
    // Declared before the call so the bitmap ReducedWhileDecoding may return stays alive through
    // CopyScaled.
    Held<IWICBitmap> reduced;
    if (!CopyScaled(factory.p, ReducedWhileDecoding(factory.p, frame.p, width, picture.size, reduced), picture)) {
        return std::nullopt;
    }
    return picture;
}

} // namespace tamberlin::thumbnails
