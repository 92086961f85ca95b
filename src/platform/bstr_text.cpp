// UTF-8 conversions of the Bstr wrapper.
#include <string>

#include "platform/bstr.h"

namespace zep {

// Null or zero-length input and a failed measuring call all return an empty string, so a caller
// cannot tell them apart.
std::string Utf8FromUtf16(const OLECHAR* s, std::size_t length) {
    if (!s || length == 0) return {};
    int n = static_cast<int>(length);
    // The explicit length keeps a terminator out of the count: the single unit U+00E9 measures 2
    // bytes.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = static_cast<int>(text.size());
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), n, nullptr, 0);
    if (chars <= 0) return {};
    std::u16string out(static_cast<std::size_t>(chars), u'\0');
    // The cast works because wchar_t is 16 bits on Windows, like char16_t.
    MultiByteToWideChar(CP_UTF8, 0, text.data(), n, reinterpret_cast<LPWSTR>(out.data()), chars);
    return out;
}

// The size passed on counts UTF-16 units, not bytes of `text`.
Bstr Bstr::FromUtf8(const std::string& text) {
    std::u16string wide = Utf16FromUtf8(text);
    return Bstr(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
}

std::string Bstr::ToUtf8() const {
    return Utf8FromUtf16(s_, Length());
}

}  // namespace zep
