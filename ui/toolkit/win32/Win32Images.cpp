// Previews decoded by the Windows Imaging Component, scaled while they are
// decoded.
#include "ui/toolkit/Picture.h"
#include "ui/toolkit/win32/Win32Backend.h"

#include <objidl.h>
#include <wincodec.h>

namespace tamberlin::ui::backend {

namespace {

// Releases a COM object as it goes out of scope.
template <typename T> struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// How a decoder scales while it decodes (a JPEG decoder by its DCT), as
// Windows declares it; MinGW-w64's headers leave it out.
const IID kSourceTransform = {0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};
struct SourceTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT size, BYTE* pixels) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};

// COM for the thread in hand, as long as the decoding takes.
class ComForThread {
public:
    ComForThread() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComForThread()
    {
        if (started_) {
            CoUninitialize();
        }
    }
    ComForThread(const ComForThread&) = delete;
    ComForThread& operator=(const ComForThread&) = delete;

private:
    bool started_;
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
    UINT reducedWidth = static_cast<UINT>(fitted.width);
    UINT reducedHeight = static_cast<UINT>(fitted.height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(transform->GetClosestSize(&reducedWidth, &reducedHeight)) ||
        FAILED(transform->GetClosestPixelFormat(&format)) || reducedWidth >= width ||
        !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        return frame;
    }
    const UINT stride = (reducedWidth * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * reducedHeight);
    if (FAILED(transform->CopyPixels(nullptr, reducedWidth, reducedHeight, &format, WICBitmapTransformRotate0, stride,
                                     static_cast<UINT>(pixels.size()), pixels.data())) ||
        FAILED(factory->CreateBitmapFromMemory(reducedWidth, reducedHeight, format, stride,
                                               static_cast<UINT>(pixels.size()), pixels.data(), &reduced))) {
        return frame;
    }
    return reduced.p;
}

// source scaled to fitted and converted to the toolkit's pixels.
std::shared_ptr<const Image> ScaledImage(IWICImagingFactory* factory, IWICBitmapSource* source, Size fitted)
{
    Held<IWICBitmapScaler> scaler;
    Held<IWICFormatConverter> converter;
    if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(source, static_cast<UINT>(fitted.width), static_cast<UINT>(fitted.height),
                                  WICBitmapInterpolationModeFant)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(scaler.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->width = fitted.width;
    image->height = fitted.height;
    image->pixels.resize(static_cast<size_t>(fitted.width) * static_cast<size_t>(fitted.height));
    if (FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(fitted.width) * 4,
                                     static_cast<UINT>(image->pixels.size() * 4),
                                     reinterpret_cast<BYTE*>(image->pixels.data())))) {
        return nullptr;
    }
    return image;
}

std::shared_ptr<const Image> DecodeWithImagingComponent(const std::vector<uint8_t>& encoded, Size fit)
{
    Held<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory)))) {
        return nullptr;
    }
    Held<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()), static_cast<DWORD>(encoded.size())))) {
        return nullptr;
    }
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        uint64_t{width} * height > kLargestDecodedPixels) {
        return nullptr;
    }
    const Size fitted = FittedSize({static_cast<int>(width), static_cast<int>(height)}, fit);
    Held<IWICBitmap> reduced;
    return ScaledImage(factory.p, ReducedWhileDecoding(factory.p, frame.p, width, fitted, reduced), fitted);
}

} // namespace

std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit)
{
    if (encoded.size() > UINT32_MAX) {
        return nullptr;
    }
    const ComForThread com;
    return DecodeWithImagingComponent(encoded, fit);
}

Size ScreenPixels(Size designed)
{
    const UINT dpi = win32::SystemDpi();
    return {win32::Scale(designed.width, dpi), win32::Scale(designed.height, dpi)};
}

} // namespace tamberlin::ui::backend
