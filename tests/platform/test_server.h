// The class served by the test module: a tiny object with a custom interface, used to check class
// activation, reference counting and error objects across a module boundary.
#pragma once

#include "platform/win32.h"

// {6B1F9C3E-2A47-4D8E-9B1A-5E0C7D2F4A10}
inline constexpr CLSID kClsidZepTestObject = {
    0x6B1F9C3E, 0x2A47, 0x4D8E, {0x9B, 0x1A, 0x5E, 0x0C, 0x7D, 0x2F, 0x4A, 0x10}};
// {6B1F9C3E-2A47-4D8E-9B1A-5E0C7D2F4A11}
inline constexpr IID kIidZepTestObject = {
    0x6B1F9C3E, 0x2A47, 0x4D8E, {0x9B, 0x1A, 0x5E, 0x0C, 0x7D, 0x2F, 0x4A, 0x11}};

struct IZepTestObject : IUnknown {
    // Stores a + b; fails with E_INVALIDARG and an error object when a is negative.
    virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
    // The number of objects of the module alive now.
    virtual HRESULT STDMETHODCALLTYPE LiveObjects(LONG* count) = 0;

  protected:
    ~IZepTestObject() = default;
};
