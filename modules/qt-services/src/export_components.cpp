// Exported entry points: component lookup, opening and closing, codec information.
#include <algorithm>
#include <cstring>

#include "codec_table.h"
#include "platform/exception_barrier.h"
#include "platform/win32.h"
#include "services_state.h"

using namespace zep::qt;

// Continues a search from previous; a null previous starts at the first match, as
// OpenDefaultComponent does. A null description gives null instead of being dereferenced.
ZEP_EXPORT Component FindNextComponent(Component previous, const ComponentDescription* looking) {
    return zep::ExceptionBarrier(
        [&]() -> Component {
            if (!looking) return nullptr;
            return FindComponent(previous, *looking);
        },
        zep::FailWith<Component>(nullptr));
}

ZEP_EXPORT ComponentInstance OpenComponent(Component component) {
    return zep::ExceptionBarrier(
        [&]() -> ComponentInstance {
            // The caller's value is looked up before use, so a component that is not found gives a
            // null instance and nothing is added to the state.
            ComponentRecord* record = FindComponentRecord(component);
            return record ? ServicesState::Get().AddInstance(record) : nullptr;
        },
        zep::FailWith<ComponentInstance>(nullptr));
}

// Closing an instance that is not registered gives kBadComponent, the same result as for an
// exception.
ZEP_EXPORT Result CloseComponent(ComponentInstance instance) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            return ServicesState::Get().RemoveInstance(instance) ? kNoError : kBadComponent;
        },
        zep::FailWith<Result>(kBadComponent));
}

ZEP_EXPORT ComponentInstance OpenDefaultComponent(FourCc type, FourCc subType) {
    return zep::ExceptionBarrier(
        [&]() -> ComponentInstance {
            ComponentDescription looking{type, subType, 0, 0, 0};
            Component component = FindComponent(nullptr, looking);
            return component ? ServicesState::Get().AddInstance(component) : nullptr;
        },
        zep::FailWith<ComponentInstance>(nullptr));
}

ZEP_EXPORT Result ImageCodecGetCodecInfo(ComponentInstance instance, CodecInfo* info) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!info) return kParameterError;
            auto record = ServicesState::Get().FindInstance(instance);
            // A component can exist without a codec entry; it has no codec information to report,
            // so it is refused like an unknown instance.
            if (!record || !record->component->codec) return kBadComponent;
            const CodecEntry& codec = *record->component->codec;
            // Clears the fields not set below, and the bytes of typeName behind the name.
            std::memset(info, 0, sizeof *info);
            // typeName is a counted string: the length goes in byte 0 and the characters follow
            // without a terminator. One byte is therefore kept back from the array's size; a name
            // of 5 characters gives typeName[0] = 5 and fills bytes 1 to 5.
            std::size_t length =
                std::min<std::size_t>(std::strlen(codec.name), sizeof info->typeName - 1);
            info->typeName[0] = static_cast<std::uint8_t>(length);
            std::memcpy(info->typeName + 1, codec.name, length);
            info->version = 1;
            info->revisionLevel = 1;
            info->vendor = kVendorZep;
            std::uint32_t accuracy = codec.lossless ? kQualityLossless : kQualityHigh;
            info->compressionAccuracy = accuracy;
            info->decompressionAccuracy = accuracy;
            return kNoError;
        },
        zep::FailWith<Result>(kCodecError));
}
