// tamberlin-thumbnails.dll as Explorer uses it: loaded, its provider made
// through its class factory, handed each generation's photo as a stream,
// and its bitmap checked by size and corners; and its registration for the
// user alone, made and removed again.
#include <windows.h>

#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ThumbnailCases.h"
#include "thumbnails/win32/Held.h"

namespace tamberlin::test {
namespace {

using thumbnails::Held;

// The same class ID as written in kClassKey, and the value expected under kHandlerKey after
// registration.
const CLSID kProvider = {0x77FF154D, 0x2E5F, 0x431B, {0x94, 0x78, 0xCC, 0x29, 0xCD, 0x73, 0xEF, 0x6C}};
const wchar_t* const kClassKey = L"Software\\Classes\\CLSID\\{77FF154D-2E5F-431B-9478-CC29CD73EF6C}";
const wchar_t* const kHandlerKey = L"Software\\Classes\\.x3f\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

class ThumbnailProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialised apartment-threaded, matching the "Apartment" threading model the DLL
        // registers.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // TAMBERLIN_THUMBNAIL_DLL is a path macro supplied when the test is built.
        dll_ = LoadLibraryA(TAMBERLIN_THUMBNAIL_DLL);
        ASSERT_NE(dll_, nullptr) << "cannot load " << TAMBERLIN_THUMBNAIL_DLL;
    }
    void TearDown() override
    {
        // TearDown still runs after a failed ASSERT in SetUp, so the handle may be null here.
        if (dll_ != nullptr) {
            FreeLibrary(dll_);
        }
        CoUninitialize();
    }

    template <typename F> F Export(const char* name)
    {
        // Gives null when the DLL has no such export. The cast goes through void* to reach a
        // function-pointer type.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
    }

    // The provider, made as COM makes it from the DLL's class factory.
    HRESULT MakeProvider(Held<IThumbnailProvider>& provider)
    {
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        const auto get = Export<GetClassObject>("DllGetClassObject");
        if (get == nullptr) {
            // A DLL without DllGetClassObject is reported as E_NOINTERFACE rather than crashing
            // the test.
            return E_NOINTERFACE;
        }
        Held<IClassFactory> factory;
        const HRESULT made = get(kProvider, IID_IClassFactory, factory.Out());
        if (FAILED(made)) {
            return made;
        }
        // No outer object is passed, so the provider is made without aggregation.
        return factory->CreateInstance(nullptr, __uuidof(IThumbnailProvider), provider.Out());
    }

    HMODULE dll_ = nullptr;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    Rgb At(int x, int y) const
    {
        // The pixels are four bytes each, rows from the top with no padding. For example, x = 2
        // and y = 1 in a 256-wide picture start at (256 + 2) × 4 = 1032, with red at 1034.
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {bgra[at + 2], bgra[at + 1], bgra[at]};
    }
};

Picture PixelsOf(HBITMAP bitmap)
{
    BITMAP described{};
    GetObjectW(bitmap, sizeof described, &described);
    // A bitmap of rows from the top gives its height as negative.
    Picture picture{described.bmWidth, std::abs(described.bmHeight), {}};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height asks GetDIBits for rows from the top, which is the order At assumes.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    picture.bgra.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    HDC screen = GetDC(nullptr);
    // Copies the bitmap as 32-bit BGR pixels into bgra.
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(picture.height), picture.bgra.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return picture;
}

TEST_F(ThumbnailProvider, MakesEachGenerationsThumbnailFromAStreamTurnedAsThePhotoWasTaken)
{
    for (const ThumbnailCase& c : ThumbnailCases()) {
        Held<IThumbnailProvider> provider;
        ASSERT_TRUE(SUCCEEDED(MakeProvider(provider))) << c.name;
        Held<IInitializeWithStream> initialize;
        ASSERT_TRUE(SUCCEEDED(provider->QueryInterface(__uuidof(IInitializeWithStream), initialize.Out())));
        Held<IStream> stream;
        // The stream is made from the case's file bytes in memory, as Explorer would hand over a
        // photo.
        stream.p = SHCreateMemStream(c.file.data(), static_cast<UINT>(c.file.size()));
        ASSERT_NE(stream.p, nullptr);
        ASSERT_TRUE(SUCCEEDED(initialize->Initialize(stream.p, STGM_READ))) << c.name;

        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
        // The thumbnail is asked for at 256 pixels.
        const HRESULT made = provider->GetThumbnail(256, &bitmap, &alpha);
        // Cases that give no picture must fail and leave the bitmap null.
        if (!c.Gives()) {
            EXPECT_TRUE(FAILED(made)) << c.name;
            EXPECT_EQ(bitmap, nullptr) << c.name;
            continue;
        }
        ASSERT_TRUE(SUCCEEDED(made)) << c.name;
        ASSERT_NE(bitmap, nullptr) << c.name;
        const Picture picture = PixelsOf(bitmap);
        DeleteObject(bitmap);
        // The bitmap is reported as having no alpha.
        EXPECT_EQ(alpha, WTSAT_RGB) << c.name;
        // WhatDiffers returns an empty string when the size and corners match the case.
        EXPECT_EQ(WhatDiffers(c, picture.width, picture.height,
                              [&picture](int x, int y) { return picture.At(x, y); }),
                  "");
    }
}

TEST_F(ThumbnailProvider, RefusesWhatExplorerShouldNeverAsk)
{
    Held<IThumbnailProvider> provider;
    ASSERT_TRUE(SUCCEEDED(MakeProvider(provider)));
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    // Asked before it was given a photo.
    EXPECT_TRUE(FAILED(provider->GetThumbnail(256, &bitmap, &alpha)));
    EXPECT_EQ(bitmap, nullptr);

    Held<IInitializeWithStream> initialize;
    ASSERT_TRUE(SUCCEEDED(provider->QueryInterface(__uuidof(IInitializeWithStream), initialize.Out())));
    const Bytes photo = ThumbnailCases().front().file;
    Held<IStream> stream;
    stream.p = SHCreateMemStream(photo.data(), static_cast<UINT>(photo.size()));
    // A null stream is refused. A second Initialize after a successful one is also refused.
    EXPECT_TRUE(FAILED(initialize->Initialize(nullptr, STGM_READ)));
    ASSERT_TRUE(SUCCEEDED(initialize->Initialize(stream.p, STGM_READ)));
    EXPECT_TRUE(FAILED(initialize->Initialize(stream.p, STGM_READ))) << "a second photo";
    // A size of 0 and one of 100,000 are both refused.
    EXPECT_TRUE(FAILED(provider->GetThumbnail(0, &bitmap, &alpha)));
    EXPECT_TRUE(FAILED(provider->GetThumbnail(100'000, &bitmap, &alpha)));
    EXPECT_EQ(bitmap, nullptr);

    Held<IUnknown> other;
    EXPECT_EQ(provider->QueryInterface(IID_IClassFactory, other.Out()), E_NOINTERFACE);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    Held<IClassFactory> factory;
    // Asking for a class other than the provider's, here IID_IUnknown used as a class ID, is
    // refused.
    EXPECT_EQ(Export<GetClassObject>("DllGetClassObject")(IID_IUnknown, IID_IClassFactory, factory.Out()),
              CLASS_E_CLASSNOTAVAILABLE);
}

std::wstring ValueOf(const wchar_t* key, const wchar_t* name)
{
    wchar_t value[1024] = {};
    // The size is in bytes and leaves one wide character free. Because value starts zeroed, the
    // result always ends in a terminator.
    DWORD size = sizeof value - sizeof(wchar_t);
    // A missing value, or one that is not REG_SZ, gives "(none)".
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return L"(none)";
    }
    return value;
}

bool KeyExists(const wchar_t* key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

void SetValue(const wchar_t* key, const std::wstring& value)
{
    // The size counts the terminating zero, in bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

using Registration = HRESULT(STDAPICALLTYPE*)();

// Wine's COM looks for classes among the machine's only, so that the
// provider is not made here by its class as Explorer makes it: the entries
// are checked as Explorer reads them.
TEST_F(ThumbnailProvider, RegistersForTheUserAloneAndLeavesNothingWhenUnregistered)
{
    const wchar_t* const x3f = L"Software\\Classes\\.x3f";
    // Starts from no .x3f key in the user's registry, so earlier runs do not affect the checks.
    RegDeleteTreeW(HKEY_CURRENT_USER, x3f);
    ASSERT_EQ(Export<Registration>("DllRegisterServer")(), S_OK);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(dll_, path, MAX_PATH);
    const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
    // The class's in-process server must name this DLL's own file.
    EXPECT_EQ(ValueOf(server.c_str(), nullptr), path);
    EXPECT_EQ(ValueOf(server.c_str(), L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ValueOf(kHandlerKey, nullptr), L"{77FF154D-2E5F-431B-9478-CC29CD73EF6C}");
    // Registration adds only the shell extension under .x3f and sets no default value, so it does
    // not take over the extension.
    EXPECT_EQ(ValueOf(x3f, nullptr), L"(none)") << "it took over .x3f files";

    ASSERT_EQ(Export<Registration>("DllUnregisterServer")(), S_OK);
    // Unregistering removes both the class key and the whole .x3f key it created.
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(x3f));
}

TEST_F(ThumbnailProvider, UnregisteringLeavesWhatOtherProgramsSetAlone)
{
    const wchar_t* const x3f = L"Software\\Classes\\.x3f";
    const std::wstring other = L"{0D0D0D0D-1111-2222-3333-444444444444}";
    RegDeleteTreeW(HKEY_CURRENT_USER, x3f);
    // Another program's default value is set before registration, and must survive both
    // registration and unregistering.
    SetValue(x3f, L"OtherRawViewer.X3F");
    ASSERT_EQ(Export<Registration>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(ValueOf(x3f, nullptr), L"OtherRawViewer.X3F");
    // Another program's thumbnails, taken over since.
    SetValue(kHandlerKey, other);
    ASSERT_EQ(Export<Registration>("DllUnregisterServer")(), S_OK);
    EXPECT_EQ(ValueOf(x3f, nullptr), L"OtherRawViewer.X3F");
    EXPECT_EQ(ValueOf(kHandlerKey, nullptr), other);
    EXPECT_FALSE(KeyExists(kClassKey));
    // Removes this test's entries from the real user registry.
    RegDeleteTreeW(HKEY_CURRENT_USER, x3f);
}

} // namespace
} // namespace tamberlin::test
