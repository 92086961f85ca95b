// The process-wide state of the services: the initialisation count and every object handed out
// (handles, component instances, offscreen pictures, sequences), so that each call can tell a live
// object from a stale or foreign one, and the last termination can release whatever is left.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "qt_services_api.h"
#include "standard_compression.h"

namespace zep::qt {

class Sequence;

// A relocatable block; the Handle given out is the address of data.
struct HandleBlock {
    char* data = nullptr;
    std::int32_t size = 0;
    std::unique_ptr<char[]> storage;
};

}  // namespace zep::qt

// An open use of a component.
struct zep::qt::ComponentInstanceRecord {
    ComponentRecord* component = nullptr;
    StandardCompressionSettings settings;  // used by the standard compression component only
};

// An offscreen picture; its PixMapHandle is the address of pixMapPointer.
struct zep::qt::GWorldRecord {
    PixMap pixMap{};
    PixMap* pixMapPointer = nullptr;
};

namespace zep::qt {

// A decompression or compression sequence.
class Sequence {
  public:
    virtual ~Sequence() = default;
    std::mutex lock;  // one call at a time per sequence
};

class ServicesState {
  public:
    static ServicesState& Get();

    Result Initialize();
    void Terminate();

    Handle NewHandle(std::int32_t size);
    // The block of a live handle, or null.
    HandleBlock* FindHandle(Handle handle);
    bool DisposeHandle(Handle handle);

    ComponentInstance AddInstance(ComponentRecord* component);
    // A live instance, or null.
    std::shared_ptr<ComponentInstanceRecord> FindInstance(ComponentInstance instance);
    bool RemoveInstance(ComponentInstance instance);

    GWorld AddGWorld(std::shared_ptr<GWorldRecord> offscreen);
    std::shared_ptr<GWorldRecord> FindGWorld(GWorld offscreen);
    std::shared_ptr<GWorldRecord> FindPixMap(PixMapHandle pixMap);
    bool RemoveGWorld(GWorld offscreen);

    ImageSequence AddSequence(std::shared_ptr<Sequence> sequence);
    std::shared_ptr<Sequence> FindSequence(ImageSequence id);
    bool RemoveSequence(ImageSequence id);

    // Live handles, instances, offscreen pictures and sequences.
    void CountLive(std::int32_t counts[4]);

  private:
    ServicesState() = default;

    std::mutex lock_;
    int initCount_ = 0;
    std::map<Handle, std::unique_ptr<HandleBlock>> handles_;
    std::map<ComponentInstance, std::shared_ptr<ComponentInstanceRecord>> instances_;
    std::map<GWorld, std::shared_ptr<GWorldRecord>> gworlds_;
    std::map<ImageSequence, std::shared_ptr<Sequence>> sequences_;
    ImageSequence nextSequence_ = 1;
};

}  // namespace zep::qt
