// Variant: a VARIANT that is initialised on construction and cleared when it goes.
#pragma once

#include "platform/win32.h"

namespace zep {

class Variant : public VARIANT {
  public:
    Variant() { VariantInit(this); }
    explicit Variant(LONG value) {
        VariantInit(this);
        vt = VT_I4;
        lVal = value;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }

    // Clears and hands out the VARIANT for an out parameter.
    VARIANT* Put() {
        VariantClear(this);
        return this;
    }
};

}  // namespace zep
