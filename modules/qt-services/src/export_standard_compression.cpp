// Exported entry points of the standard compression component. It has no user interface here.
#include <cstring>

#include "codec_table.h"
#include "platform/exception_barrier.h"
#include "platform/win32.h"
#include "services_state.h"
#include "standard_compression.h"

using namespace zep::qt;

namespace {

// Sets, reads and serialises the settings kept in a component instance's record. The calls that
// take an instance look it up through this helper first; null, for an instance that is not live or
// is of another component type, becomes kBadComponent. The shared pointer keeps the record alive
// until the call ends, even if the instance is removed meanwhile. A serialised copy leaves as a
// services handle, which the caller gives back through QTDisposeAtomContainer.
std::shared_ptr<ComponentInstanceRecord> StandardCompression(ComponentInstance instance) {
    auto record = ServicesState::Get().FindInstance(instance);
    // Records of other component types have a settings member too, so without the type test their
    // unused settings would be read and changed here.
    if (!record || record->component->type != kStandardCompressionType) return nullptr;
    return record;
}

}  // namespace

ZEP_EXPORT Result SCSetInfo(ComponentInstance instance, FourCc selector, const void* value) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            auto record = StandardCompression(instance);
            if (!record) return kBadComponent;
            return SetStandardCompressionInfo(record->settings, selector, value);
        },
        zep::FailWith<Result>(kParameterError));
}

ZEP_EXPORT Result SCGetInfo(ComponentInstance instance, FourCc selector, void* value) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            auto record = StandardCompression(instance);
            if (!record) return kBadComponent;
            return GetStandardCompressionInfo(record->settings, selector, value);
        },
        zep::FailWith<Result>(kParameterError));
}

// There is no dialog to show: the request answers as if the user had cancelled it.
ZEP_EXPORT Result SCRequestSequenceSettings(ComponentInstance instance) {
    return zep::ExceptionBarrier(
        [&]() -> Result { return StandardCompression(instance) ? kUserCanceled : kBadComponent; },
        zep::FailWith<Result>(kBadComponent));
}

ZEP_EXPORT Result SCGetSettingsAsAtomContainer(ComponentInstance instance,
                                               AtomContainer* settings) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            // The output is cleared before the instance is looked up, so after kBadComponent or
            // kOutOfMemory the caller finds null, not an old handle.
            if (!settings) return kParameterError;
            *settings = nullptr;
            auto record = StandardCompression(instance);
            if (!record) return kBadComponent;
            std::vector<std::uint8_t> bytes =
                SerializeStandardCompressionSettings(record->settings);
            Handle handle = ServicesState::Get().NewHandle(static_cast<std::int32_t>(bytes.size()));
            if (!handle) return kOutOfMemory;
            // A Handle is the address of the block's data pointer: *handle is the first byte,
            // while copying to handle itself would overwrite that pointer. The caller's variable
            // is set only once the block is filled.
            std::memcpy(*handle, bytes.data(), bytes.size());
            *settings = handle;
            return kNoError;
        },
        zep::FailWith<Result>(kOutOfMemory, kParameterError));
}

ZEP_EXPORT Result QTDisposeAtomContainer(AtomContainer settings) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            // A container is a plain handle from NewHandle with no record of its own, so releasing
            // the handle releases it whole.
            return ServicesState::Get().DisposeHandle(settings) ? kNoError : kParameterError;
        },
        zep::FailWith<Result>(kParameterError));
}
