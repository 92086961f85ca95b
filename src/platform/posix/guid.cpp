// Well-known interface identifiers and the text form of GUIDs.
#include <initializer_list>

#include "platform/win32.h"

namespace {
// Defines the interface identifiers and converts GUIDs to and from their braced text form. Both
// directions go through 16 bytes in text order and share one table of character positions, so
// writing and parsing agree on the layout. This helper builds the OLE identifiers that differ only
// in their first field.
constexpr GUID Ole(DWORD data1) {
    return {data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}
}  // namespace

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_NULL = GUID_NULL;
const IID IID_IUnknown = Ole(0x00000000);
const IID IID_IClassFactory = Ole(0x00000001);
const IID IID_IDispatch = Ole(0x00020400);
const IID IID_ITypeInfo = Ole(0x00020401);
const IID IID_ITypeLib = Ole(0x00020402);
const IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

namespace {

// Upper case, so the text form is too; parsing accepts both cases.
constexpr char kHex[] = "0123456789ABCDEF";

// The bytes of a GUID in the order of its text form.
void TextBytes(REFGUID g, BYTE out[16]) {
    // Takes the highest byte first with shifts, so the result does not depend on the machine's
    // byte order: 0x1CF2B120 gives 1C, F2, B1, 20.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(g.Data1 >> (24 - 8 * i));
    out[4] = static_cast<BYTE>(g.Data2 >> 8);
    out[5] = static_cast<BYTE>(g.Data2);
    out[6] = static_cast<BYTE>(g.Data3 >> 8);
    out[7] = static_cast<BYTE>(g.Data3);
    for (int i = 0; i < 8; ++i)
        out[8 + i] = g.Data4[i];
}

// The -1 for other characters, a dash included, is what makes CLSIDFromString reject them.
int HexValue(OLECHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Text positions (after the brace) where the 16 bytes begin; dashes sit at 8, 13, 18, 23.
constexpr int kBytePositions[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

// Needs room for 38 characters and the NUL. A smaller buffer gives 0 and is not written to;
// success returns 39, NUL included.
int StringFromGUID2(REFGUID guid, LPOLESTR str, int cchMax) {
    if (!str || cchMax < 39) return 0;
    BYTE bytes[16];
    TextBytes(guid, bytes);
    str[0] = '{';
    // Fills the inside with dashes; the digits then overwrite all but positions 9, 14, 19 and 24.
    for (int i = 1; i < 37; ++i)
        str[i] = '-';
    for (int i = 0; i < 16; ++i) {
        // The extra 1 skips the brace: byte 4 has table position 9 and lands in characters 10 and
        // 11.
        str[1 + kBytePositions[i]] = kHex[bytes[i] >> 4];
        str[2 + kBytePositions[i]] = kHex[bytes[i] & 15];
    }
    str[37] = '}';
    str[38] = 0;
    return 39;
}

// Null text gives GUID_NULL and success. On malformed text clsid keeps its old value, as it is
// written only after every digit has been checked.
HRESULT CLSIDFromString(LPCOLESTR str, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    if (!str) {
        *clsid = GUID_NULL;
        return S_OK;
    }
    // Finds an early end first, so the fixed positions read below lie within the string.
    for (int i = 0; i < 38; ++i)
        if (!str[i]) return CO_E_CLASSSTRING;
    if (str[0] != '{' || str[37] != '}' || str[38] != 0) return CO_E_CLASSSTRING;
    for (int dash : {9, 14, 19, 24})
        if (str[dash] != '-') return CO_E_CLASSSTRING;
    BYTE b[16];
    for (int i = 0; i < 16; ++i) {
        int hi = HexValue(str[1 + kBytePositions[i]]);
        int lo = HexValue(str[2 + kBytePositions[i]]);
        if (hi < 0 || lo < 0) return CO_E_CLASSSTRING;
        b[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    // Widened to DWORD because a byte of 0x80 or more shifted by 24 would not fit a signed int.
    clsid->Data1 = DWORD{b[0]} << 24 | DWORD{b[1]} << 16 | DWORD{b[2]} << 8 | b[3];
    clsid->Data2 = static_cast<WORD>(b[4] << 8 | b[5]);
    clsid->Data3 = static_cast<WORD>(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i)
        clsid->Data4[i] = b[8 + i];
    return S_OK;
}
