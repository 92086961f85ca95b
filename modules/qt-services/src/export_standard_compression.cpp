// Exported entry points of the standard compression component. It has no user interface here.
#include <cstring>
#include <new>

#include "codec_table.h"
#include "platform/win32.h"
#include "services_state.h"
#include "standard_compression.h"

using namespace zep::qt;

namespace {

// Gives null for an unknown instance and for one of another component type, which the callers
// report as kBadComponent. The shared pointer keeps the settings alive through the call even if
// the instance is closed meanwhile.
std::shared_ptr<ComponentInstanceRecord> StandardCompression(ComponentInstance instance) {
    auto record = ServicesState::Get().FindInstance(instance);
    if (!record || record->component->type != kStandardCompressionType) return nullptr;
    return record;
}

}  // namespace

ZEP_EXPORT Result SCSetInfo(ComponentInstance instance, FourCc selector, const void* value) {
    try {
        auto record = StandardCompression(instance);
        if (!record) return kBadComponent;
        // The settings live in the instance's record, so two open instances do not affect each
        // other.
        return SetStandardCompressionInfo(record->settings, selector, value);
    } catch (...) {
        return kParameterError;
    }
}

ZEP_EXPORT Result SCGetInfo(ComponentInstance instance, FourCc selector, void* value) {
    try {
        auto record = StandardCompression(instance);
        if (!record) return kBadComponent;
        return GetStandardCompressionInfo(record->settings, selector, value);
    } catch (...) {
        return kParameterError;
    }
}

// There is no dialog to show: the request answers as if the user had cancelled it.
ZEP_EXPORT Result SCRequestSequenceSettings(ComponentInstance instance) {
    try {
        // The instance is still checked, so a bad one is told apart from a cancelled request.
        return StandardCompression(instance) ? kUserCanceled : kBadComponent;
    } catch (...) {
        return kBadComponent;
    }
}

// Hands the settings out as a new handle that the caller owns and releases with
// QTDisposeAtomContainer. The handle is a copy, so later changes to the instance do not show in
// it.
ZEP_EXPORT Result SCGetSettingsAsAtomContainer(ComponentInstance instance,
                                               AtomContainer* settings) {
    try {
        if (!settings) return kParameterError;
        *settings = nullptr;
        auto record = StandardCompression(instance);
        if (!record) return kBadComponent;
        std::vector<std::uint8_t> bytes = SerializeStandardCompressionSettings(record->settings);
        // The handle is made exactly as large as the serialized bytes, so GetHandleSize gives
        // their length.
        Handle handle = ServicesState::Get().NewHandle(static_cast<std::int32_t>(bytes.size()));
        if (!handle) return kOutOfMemory;
        std::memcpy(*handle, bytes.data(), bytes.size());
        *settings = handle;
        return kNoError;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kParameterError;
    }
}

ZEP_EXPORT Result QTDisposeAtomContainer(AtomContainer settings) {
    try {
        // An atom container is an ordinary handle in the same table. One that is unknown or
        // already disposed is not found and gives kParameterError.
        return ServicesState::Get().DisposeHandle(settings) ? kNoError : kParameterError;
    } catch (...) {
        return kParameterError;
    }
}
