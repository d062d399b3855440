// A COM object released as it goes out of scope.
#pragma once

namespace tamberlin::thumbnails {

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
    // Where QueryInterface and its kind put the object.
    void** Out() { return reinterpret_cast<void**>(&p); }
};

} // namespace tamberlin::thumbnails
