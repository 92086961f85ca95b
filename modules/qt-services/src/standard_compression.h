// The settings of one instance of the standard compression component, which has no user interface
// here: its settings dialog always answers as cancelled, and its information is what was set.
#pragma once

#include <cstdint>
#include <vector>

#include "qt_services_api.h"

namespace zep::qt {

struct StandardCompressionSettings {
    bool variableBitRate = false;
    bool recompressOk = false;
    SpatialSettings spatial{MakeFourCc("jpeg"), nullptr, 24, kQualityNormal};
    std::int32_t preferenceFlags = 0;
    std::int32_t codecFlags = 0;
    FourCc codecManufacturer = 0;
};

Result SetStandardCompressionInfo(StandardCompressionSettings& settings, FourCc selector,
                                  const void* value);
Result GetStandardCompressionInfo(const StandardCompressionSettings& settings, FourCc selector,
                                  void* value);
// The settings as a sequence of atoms (32-bit big-endian size, type, big-endian value), one per
// selector, in the order cvbr, rcok, sptl, pref, cflg, cmfr.
std::vector<std::uint8_t> SerializeStandardCompressionSettings(
    const StandardCompressionSettings& settings);

}  // namespace zep::qt
