// Bstr: owns one BSTR and frees it when it goes.
#pragma once

#include <string>
#include <utility>

#include "platform/win32.h"

namespace zep {

class Bstr {
  public:
    Bstr() = default;
    // Copies a NUL-terminated string; null stays null (the empty BSTR).
    explicit Bstr(const OLECHAR* s) : s_(SysAllocString(s)) {}
    Bstr(const OLECHAR* s, UINT length) : s_(SysAllocStringLen(s, length)) {}
    static Bstr Adopt(BSTR s) {
        Bstr b;
        b.s_ = s;
        return b;
    }
    // From UTF-8 (or ASCII) text. Get() is null when the string could not be allocated.
    static Bstr FromUtf8(const std::string& text);

    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) {
            SysFreeString(s_);
            s_ = std::exchange(other.s_, nullptr);
        }
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    BSTR Get() const { return s_; }
    UINT Length() const { return SysStringLen(s_); }
    BSTR* Put() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR Detach() { return std::exchange(s_, nullptr); }
    // The characters as UTF-8 (embedded NULs kept).
    std::string ToUtf8() const;

  private:
    BSTR s_ = nullptr;
};

// Conversions between UTF-16 and UTF-8 for names and messages.
std::string Utf8FromUtf16(const OLECHAR* s, std::size_t length);
std::u16string Utf16FromUtf8(const std::string& text);

}  // namespace zep
