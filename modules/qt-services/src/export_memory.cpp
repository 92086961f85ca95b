// Exported entry points: initialisation, handles and offscreen pictures. Every entry point runs
// behind the platform's exception barrier, with the result it gives for an exception.
#include <mutex>

#include "platform/exception_barrier.h"
#include "platform/win32.h"
#include "services_state.h"

using namespace zep::qt;

ZEP_EXPORT Result InitializeQTML(std::int32_t /*flags*/) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            // Once loaded, the module stays for the life of the process: libavcodec and the
            // libraries it brings cannot be unloaded without leaving memory behind, and a host may
            // create and destroy its users (and so load and unload us) thousands of times.
            static std::once_flag pinned;
            std::call_once(pinned, [] {
                HMODULE self = nullptr;
                GetModuleHandleExA(
                    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                    reinterpret_cast<LPCSTR>(&InitializeQTML), &self);
            });
            return ServicesState::Get().Initialize();
        },
        zep::FailWith<Result>(kOutOfMemory));
}

ZEP_EXPORT void TerminateQTML() {
    zep::ExceptionBarrier([&] { ServicesState::Get().Terminate(); }, [](zep::Escaped) {});
}

ZEP_EXPORT Handle NewHandleClear(std::int32_t size) {
    return zep::ExceptionBarrier([&]() -> Handle { return ServicesState::Get().NewHandle(size); },
                                 zep::FailWith<Handle>(nullptr));
}

ZEP_EXPORT std::int32_t GetHandleSize(Handle handle) {
    return zep::ExceptionBarrier(
        [&]() -> std::int32_t {
            HandleBlock* block = ServicesState::Get().FindHandle(handle);
            return block ? block->size : 0;
        },
        zep::FailWith<std::int32_t>(0));
}

ZEP_EXPORT void DisposeHandle(Handle handle) {
    zep::ExceptionBarrier([&] { ServicesState::Get().DisposeHandle(handle); }, [](zep::Escaped) {});
}

ZEP_EXPORT Result QTNewGWorldFromPtr(GWorld* offscreen, FourCc pixelFormat, const Rect* bounds,
                                     void* colorTable, void* device, std::uint32_t /*flags*/,
                                     void* baseAddress, std::int32_t rowBytes) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!offscreen) return kParameterError;
            *offscreen = nullptr;
            if (!bounds || !baseAddress || colorTable || device || pixelFormat != kPixelFormatBgra)
                return kParameterError;
            int width = bounds->right - bounds->left;
            int height = bounds->bottom - bounds->top;
            if (width <= 0 || height <= 0 || rowBytes < width * 4) return kParameterError;
            auto record = std::make_shared<GWorldRecord>();
            record->pixMap.baseAddress = baseAddress;
            record->pixMap.rowBytes = rowBytes;
            record->pixMap.bounds = *bounds;
            record->pixMap.pixelFormat = pixelFormat;
            *offscreen = ServicesState::Get().AddGWorld(std::move(record));
            return kNoError;
        },
        zep::FailWith<Result>(kOutOfMemory, kParameterError));
}

ZEP_EXPORT PixMapHandle GetGWorldPixMap(GWorld offscreen) {
    return zep::ExceptionBarrier(
        [&]() -> PixMapHandle {
            auto record = ServicesState::Get().FindGWorld(offscreen);
            return record ? &record->pixMapPointer : nullptr;
        },
        zep::FailWith<PixMapHandle>(nullptr));
}

// Pixels of our offscreen pictures never move, so they need no lock; releasing one is a no-op.
ZEP_EXPORT void UnlockPixels(PixMapHandle /*pixMap*/) {}

ZEP_EXPORT void DisposeGWorld(GWorld offscreen) {
    zep::ExceptionBarrier([&] { ServicesState::Get().RemoveGWorld(offscreen); },
                          [](zep::Escaped) {});
}

ZEP_EXPORT void ZepQtServicesLiveObjects(std::int32_t* counts) {
    zep::ExceptionBarrier(
        [&] {
            if (counts) ServicesState::Get().CountLive(counts);
        },
        [](zep::Escaped) {});
}
