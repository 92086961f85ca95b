// SafeArrayPtr owns a SAFEARRAY and destroys it when it goes; SafeArrayData keeps one access lock
// on an array's data for a scope.
#pragma once

#include <utility>

#include "platform/win32.h"

namespace zep {

class SafeArrayPtr {
  public:
    SafeArrayPtr() = default;
    explicit SafeArrayPtr(SAFEARRAY* a) : a_(a) {}
    SafeArrayPtr(const SafeArrayPtr&) = delete;
    SafeArrayPtr& operator=(const SafeArrayPtr&) = delete;
    SafeArrayPtr(SafeArrayPtr&& other) noexcept : a_(std::exchange(other.a_, nullptr)) {}
    SafeArrayPtr& operator=(SafeArrayPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            a_ = std::exchange(other.a_, nullptr);
        }
        return *this;
    }
    ~SafeArrayPtr() { Reset(); }

    void Reset() {
        if (SAFEARRAY* a = std::exchange(a_, nullptr)) SafeArrayDestroy(a);
    }
    SAFEARRAY* Get() const { return a_; }
    SAFEARRAY** Put() {
        Reset();
        return &a_;
    }
    SAFEARRAY* Detach() { return std::exchange(a_, nullptr); }
    explicit operator bool() const { return a_ != nullptr; }

  private:
    SAFEARRAY* a_ = nullptr;
};

class SafeArrayData {
  public:
    explicit SafeArrayData(SAFEARRAY* a) : a_(a) {
        if (!a_ || FAILED(SafeArrayAccessData(a_, &data_))) {
            a_ = nullptr;
            data_ = nullptr;
        }
    }
    SafeArrayData(const SafeArrayData&) = delete;
    SafeArrayData& operator=(const SafeArrayData&) = delete;
    ~SafeArrayData() {
        if (a_) SafeArrayUnaccessData(a_);
    }
    // Null when the array was null or could not be locked.
    void* Get() const { return data_; }
    template <typename T>
    T* As() const {
        return static_cast<T*>(data_);
    }

  private:
    SAFEARRAY* a_;
    void* data_ = nullptr;
};

// The total number of elements of an array (0 for null), as 64 bits so it cannot wrap.
inline unsigned long long SafeArrayElementCount(SAFEARRAY* a) {
    if (!a || a->cDims == 0) return 0;
    unsigned long long n = 1;
    for (USHORT i = 0; i < a->cDims; ++i)
        n *= a->rgsabound[i].cElements;
    return n;
}

}  // namespace zep
