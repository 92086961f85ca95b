// UTF-16 <-> UTF-8 conversion with the Win32 calling conventions (a length of -1 includes the NUL,
// a destination length of 0 asks for the size). Malformed input becomes U+FFFD unless the caller
// asks for an error.
#include <string>

#include "platform/win32.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// CP_ACP is handled as UTF-8, so both accepted code pages convert in the same way.
bool CodePageSupported(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

// Decodes one UTF-8 sequence at s[i..n); advances i; false for a malformed sequence.
bool DecodeUtf8(const unsigned char* s, int n, int& i, char32_t& out) {
    // The lead byte is consumed even if it proves invalid, so callers that loop on i always move
    // forward.
    unsigned char c = s[i++];
    if (c < 0x80) {
        out = c;
        return true;
    }
    int extra;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, out = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        // For E2 82 AC the lead leaves 2, and the two following bytes extend it to 0x82 and then
        // 0x20AC.
        extra = 2, out = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, out = c & 0x07, min = 0x10000;
    } else {
        return false;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed and starts the next one: C3 41 decodes
        // as one failure and then "A".
        if (i >= n || (s[i] & 0xC0) != 0x80) return false;
        out = (out << 6) | (s[i++] & 0x3F);
    }
    // min refuses overlong forms, such as C0 80 for 0. Surrogates and values above 0x10FFFF are
    // not valid characters either.
    return out >= min && out <= 0x10FFFF && !(out >= 0xD800 && out <= 0xDFFF);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest,
                        int destLength) {
    if (!CodePageSupported(codePage) || !source || sourceLength == 0 || destLength < 0 ||
        (destLength > 0 && !dest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With a negative length the NUL is converted like any other character, so "abc" gives 4. With
    // an explicit length the result is terminated only if the source range includes a NUL.
    int n = sourceLength < 0 ? static_cast<int>(std::char_traits<char>::length(source)) + 1
                             : sourceLength;
    auto* s = reinterpret_cast<const unsigned char*>(source);
    std::u16string out;
    for (int i = 0; i < n;) {
        char32_t c;
        if (!DecodeUtf8(s, n, i, c)) {
            if (flags & MB_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            c = kReplacement;
        }
        if (c >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 becomes 0xF600, whose upper bits 0x3D give
            // D83D and whose low ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    // The whole result is built before this point, so a size query and the real call agree, and a
    // buffer that is too small is left untouched.
    int needed = static_cast<int>(out.size());
    if (destLength == 0) return needed;
    if (needed > destLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The cast requires LPWSTR to point to 16-bit units.
    out.copy(reinterpret_cast<char16_t*>(dest), out.size());
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest,
                        int destLength, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    // As in Win32, CP_UTF8 does not take the default-character arguments. CP_ACP accepts them, but
    // defaultChar has no effect.
    if (!CodePageSupported(codePage) || !source || sourceLength == 0 || destLength < 0 ||
        (destLength > 0 && !dest) || (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = sourceLength < 0 ? lstrlenW(source) + 1 : sourceLength;
    std::string out;
    for (int i = 0; i < n; ++i) {
        char32_t c = source[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && source[i + 1] >= 0xDC00 &&
            source[i + 1] <= 0xDFFF) {
            // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached only by a surrogate without its partner, including a high one at the very
            // end of the range.
            if (flags & WC_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            c = kReplacement;
        }
        // The value picks the sequence length, from one to four bytes, with six bits in each byte
        // after the first: 0xE9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    int needed = static_cast<int>(out.size());
    if (destLength == 0) return needed;
    if (needed > destLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(dest, out.size());
    return needed;
}

int lstrlenW(LPCWSTR s) {
    // Null counts as an empty string, as in Win32.
    if (!s) return 0;
    int n = 0;
    while (s[n])
        ++n;
    return n;
}
