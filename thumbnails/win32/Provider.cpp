// tamberlin-thumbnails.dll: the thumbnail provider Explorer loads for .x3f
// files. Explorer hands it the photo as a stream (IInitializeWithStream)
// and asks for a bitmap of at most a size (IThumbnailProvider). It
// registers itself for the user alone (regsvr32), as the installer
// registers it, so that no administrator is needed.
#include <windows.h>

#include <objbase.h>
#include <olectl.h>
#include <propsys.h>
#include <shlobj.h>
#include <thumbcache.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "thumbnails/win32/ExplorerThumbnail.h"
#include "thumbnails/win32/StreamFiles.h"

namespace {

using tamberlin::thumbnails::kProviderClass;

// kProviderClass in the binary form that DllGetClassObject compares against the class Explorer
// asks for.
const CLSID kProviderClsid = {0x77FF154D, 0x2E5F, 0x431B, {0x94, 0x78, 0xCC, 0x29, 0xCD, 0x73, 0xEF, 0x6C}};

// Set once on process attach; ModulePath reads it to find this DLL's own file for registration.
HMODULE gModule = nullptr;
// Raised by each Provider's constructor and each LockServer(TRUE), lowered by its destructor and
// LockServer(FALSE); DllCanUnloadNow lets the DLL go only at zero.
std::atomic<long> gObjects{0}; // providers alive, and the factory's locks
// A size Explorer never asks for beyond; a larger one is refused.
constexpr UINT kLargestThumbnail = 2560;

// One object serves both interfaces: Explorer first gives it the stream through Initialize, then
// asks GetThumbnail; it lives by its own reference count.
class Provider final : public IThumbnailProvider, public IInitializeWithStream {
public:
    Provider() { ++gObjects; }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IThumbnailProvider))) {
            *object = static_cast<IThumbnailProvider*>(this);
        } else if (IsEqualIID(iid, __uuidof(IInitializeWithStream))) {
            *object = static_cast<IInitializeWithStream*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Each interface handed out carries its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decremented value is read from the atomic once, so only the call that takes the
        // count to zero deletes, even with releases racing on other threads.
        const long left = --references_;
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD /*mode*/) override
    {
        if (stream == nullptr) {
            return E_INVALIDARG;
        }
        // A provider serves one photo: a second stream is refused instead of replacing the first.
        if (stream_ != nullptr) {
            return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        }
        stream_ = stream;
        stream_->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override
    {
        if (bitmap == nullptr || alpha == nullptr) {
            return E_POINTER;
        }
        *bitmap = nullptr;
        // Example: cx 256 is passed on as the longest side; 0 or anything above 2560 gets
        // E_INVALIDARG before any reading.
        if (stream_ == nullptr || cx == 0 || cx > kLargestThumbnail) {
            return E_INVALIDARG;
        }
        try {
            // Wraps the stream as a file system of one file named kName, so the same preview
            // search used for files on disk reads the stream in place.
            tamberlin::thumbnails::StreamFiles files(stream_);
            const std::optional<tamberlin::thumbnails::Pixels> thumbnail = tamberlin::thumbnails::ExplorerThumbnail(
                files, tamberlin::thumbnails::StreamFiles::kName, static_cast<int>(cx));
            if (!thumbnail) {
                return E_FAIL;
            }
            *bitmap = Bitmap(*thumbnail);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) { // nothing may be thrown into Explorer
            return E_FAIL;
        }
        if (*bitmap == nullptr) {
            return E_OUTOFMEMORY;
        }
        *alpha = WTSAT_RGB;
        return S_OK;
    }

private:
    // Private so that only Release deletes; it drops the stream's reference and this object's
    // share of gObjects.
    ~Provider()
    {
        if (stream_ != nullptr) {
            stream_->Release();
        }
        --gObjects;
    }

    // A bitmap of Windows' 32-bit pixels, rows from the top.
    static HBITMAP Bitmap(const tamberlin::thumbnails::Pixels& pixels)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = pixels.size.width;
        // A negative height makes the DIB top-down, matching the thumbnail's rows from the top;
        // the copy takes pixels.bytes.size() bytes, which for ExplorerThumbnail's four-channel
        // pixels is width × height × 4, the section's size.
        info.bmiHeader.biHeight = -pixels.size.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) {
            std::memcpy(bits, pixels.bytes.data(), pixels.bytes.size());
        }
        return bitmap;
    }

    // Starts at one: the creator's reference, which CreateInstance gives up after QueryInterface
    // has taken its own.
    std::atomic<long> references_{1};
    IStream* stream_ = nullptr;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // One factory for the life of the DLL; LockServer keeps the DLL.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Nothing is freed: gFactory is a static object.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        // nothrow new turns a failed allocation into E_OUTOFMEMORY instead of an exception
        // crossing into COM.
        auto* provider = new (std::nothrow) Provider;
        if (provider == nullptr) {
            return E_OUTOFMEMORY;
        }
        // When QueryInterface succeeds the count goes 1 to 2 and Release leaves the caller's 1;
        // for an unknown interface it stays 1 and Release deletes the provider.
        const HRESULT result = provider->QueryInterface(iid, object);
        provider->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Shares the counter with live providers, so a locked server also keeps DllCanUnloadNow at
        // S_FALSE.
        lock ? ++gObjects : --gObjects;
        return S_OK;
    }
};

Factory gFactory;

// The keys under HKEY_CURRENT_USER\Software\Classes: the class and where its
// DLL is, and .x3f's thumbnail handler. The handler's key is
// IThumbnailProvider's interface number.
const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + kProviderClass;
const wchar_t* const kHandlerKey = L"Software\\Classes\\.x3f\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

// Creates key if needed, with any missing keys above it, and writes a string value; a null name
// writes the key's default value.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The size is in bytes and counts the terminating null: "Apartment" is 9 characters, so 20
    // bytes.
    const LONG result = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

// Removes key when nothing is left in it: no key and no value, not even
// the default value another program gave it.
void DeleteIfEmpty(const wchar_t* key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return;
    }
    DWORD keys = 1;
    DWORD values = 1;
    const LONG asked =
        RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
    RegCloseKey(opened);
    if (asked == ERROR_SUCCESS && keys == 0 && values == 0) {
        RegDeleteKeyW(HKEY_CURRENT_USER, key);
    }
}

// GetModuleFileNameW truncates to the buffer and returns its size when the path does not fit, so
// that length means retry: a 300-character path returns 260 first, then fits in 520.
std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(gModule, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        gModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(clsid, kProviderClsid)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return gFactory.QueryInterface(iid, object);
}

// S_FALSE keeps the DLL loaded while any provider lives or the factory is locked.
STDAPI DllCanUnloadNow() { return gObjects == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer()
{
    const std::wstring dll = ModulePath();
    // The && chain stops at the first value that fails, and the handler key is written last, so
    // .x3f points at the class only once its DLL path and threading model are set.
    const bool registered =
        !dll.empty() && SetValue(kClassKey, nullptr, L"Tamberlin's thumbnails of X3F photos") &&
        SetValue(kClassKey + L"\\InprocServer32", nullptr, dll) &&
        SetValue(kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
        SetValue(kHandlerKey, nullptr, kProviderClass);
    if (!registered) {
        return SELFREG_E_CLASS;
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey.c_str());
    // .x3f's thumbnails are left to another program that took them since.
    wchar_t handler[64] = {};
    // A byte count leaving one character spare; kProviderClass is 38 characters, so it fits, and a
    // longer value fails to read, leaving the handler in place.
    DWORD size = sizeof handler - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kHandlerKey, nullptr, RRF_RT_REG_SZ, nullptr, handler, &size) ==
            ERROR_SUCCESS &&
        _wcsicmp(handler, kProviderClass) == 0) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kHandlerKey);
    }
    // Inner key first, so .x3f itself can then be empty; either stays when anything else is in it.
    DeleteIfEmpty(L"Software\\Classes\\.x3f\\ShellEx");
    DeleteIfEmpty(L"Software\\Classes\\.x3f");
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

} // extern "C"
