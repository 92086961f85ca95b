/*
 * Keeps the process-wide tables behind the exported calls: handles, component instances, offscreen
 * pictures and sequences, all guarded by one lock. Values from a host are looked up as keys and
 * are not dereferenced, so an unknown one is simply not found. Instances, pictures and sequences
 * are handed out as shared pointers and survive their removal while a caller uses them, whereas a
 * handle's block is a plain pointer that is valid only until it is disposed. Initialize and
 * Terminate count users, and the last Terminate empties the tables.
 */
#include "services_state.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace zep::qt {

ServicesState& ServicesState::Get() {
    // Destroyed when the module is unloaded, releasing whatever a user left open.
    static ServicesState state;
    return state;
}

Result ServicesState::Initialize() {
    std::lock_guard guard(lock_);
    // This module's libavcodec is its own (linked in statically): it is silenced here, as the
    // codec components silence theirs, so that damaged streams print nothing on the host's
    // standard error.
    if (initCount_ == 0) av_log_set_level(AV_LOG_QUIET);
    ++initCount_;
    return kNoError;
}

void ServicesState::Terminate() {
    // Declared outside the locked block so that the sequences are destroyed after the lock is
    // released, and closing them does not hold up other threads.
    std::map<ImageSequence, std::shared_ptr<Sequence>> sequences;
    {
        std::lock_guard guard(lock_);
        // Two calls of Initialize need two of Terminate before anything is released. A surplus
        // Terminate finds the count at 0 and does nothing.
        if (initCount_ == 0 || --initCount_ > 0) return;
        // The last user has gone: whatever it left open is released now.
        sequences.swap(sequences_);
        instances_.clear();
        gworlds_.clear();
        handles_.clear();
    }
}

Handle ServicesState::NewHandle(std::int32_t size) {
    if (size < 0) return nullptr;
    auto block = std::make_unique<HandleBlock>();
    // A size of 0 still gets one byte, so data points at real storage, while the recorded size
    // stays 0. A failed allocation gives null here instead of an exception.
    block->storage.reset(new (std::nothrow) char[size > 0 ? size : 1]);
    if (!block->storage) return nullptr;
    std::memset(block->storage.get(), 0, size > 0 ? size : 1);
    block->data = block->storage.get();
    block->size = size;
    // The handle is the address of the block's data field, so dereferencing it gives the bytes.
    // Moving the unique pointer into the map does not move the block, and the address stays valid.
    Handle handle = &block->data;
    std::lock_guard guard(lock_);
    handles_[handle] = std::move(block);
    return handle;
}

// The lock covers only the search. The caller must make sure that the handle is not disposed while
// it uses the block.
HandleBlock* ServicesState::FindHandle(Handle handle) {
    std::lock_guard guard(lock_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

bool ServicesState::DisposeHandle(Handle handle) {
    std::lock_guard guard(lock_);
    return handles_.erase(handle) > 0;
}

ComponentInstance ServicesState::AddInstance(ComponentRecord* component) {
    auto record = std::make_shared<ComponentInstanceRecord>();
    record->component = component;
    // The record's own address is the key, and it must be taken before the pointer is moved into
    // the map.
    ComponentInstance key = record.get();
    std::lock_guard guard(lock_);
    instances_[key] = std::move(record);
    return key;
}

std::shared_ptr<ComponentInstanceRecord> ServicesState::FindInstance(ComponentInstance instance) {
    std::lock_guard guard(lock_);
    auto it = instances_.find(instance);
    return it == instances_.end() ? nullptr : it->second;
}

bool ServicesState::RemoveInstance(ComponentInstance instance) {
    std::lock_guard guard(lock_);
    return instances_.erase(instance) > 0;
}

GWorld ServicesState::AddGWorld(std::shared_ptr<GWorldRecord> offscreen) {
    GWorld key = offscreen.get();
    // GetGWorldPixMap hands out the address of this field, which points back into the same record.
    // The record must therefore stay where it is and not be copied.
    offscreen->pixMapPointer = &offscreen->pixMap;
    std::lock_guard guard(lock_);
    gworlds_[key] = std::move(offscreen);
    return key;
}

std::shared_ptr<GWorldRecord> ServicesState::FindGWorld(GWorld offscreen) {
    std::lock_guard guard(lock_);
    auto it = gworlds_.find(offscreen);
    return it == gworlds_.end() ? nullptr : it->second;
}

std::shared_ptr<GWorldRecord> ServicesState::FindPixMap(PixMapHandle pixMap) {
    std::lock_guard guard(lock_);
    // A pixel map handle is the address of a field inside a record and not a key, so the records
    // are searched one by one and only addresses are compared.
    for (auto& [key, record] : gworlds_)
        if (&record->pixMapPointer == pixMap) return record;
    return nullptr;
}

bool ServicesState::RemoveGWorld(GWorld offscreen) {
    std::lock_guard guard(lock_);
    return gworlds_.erase(offscreen) > 0;
}

ImageSequence ServicesState::AddSequence(std::shared_ptr<Sequence> sequence) {
    std::lock_guard guard(lock_);
    ImageSequence id = nextSequence_++;
    // 0 is skipped when the counter comes round, because the entry points use it to say that no
    // sequence was begun.
    if (nextSequence_ == 0) nextSequence_ = 1;
    sequences_[id] = std::move(sequence);
    return id;
}

std::shared_ptr<Sequence> ServicesState::FindSequence(ImageSequence id) {
    std::lock_guard guard(lock_);
    auto it = sequences_.find(id);
    return it == sequences_.end() ? nullptr : it->second;
}

bool ServicesState::RemoveSequence(ImageSequence id) {
    // Locals are destroyed in reverse order, so declaring this before the guard lets the sequence
    // go only after the lock is released.
    std::shared_ptr<Sequence> gone;
    std::lock_guard guard(lock_);
    auto it = sequences_.find(id);
    if (it == sequences_.end()) return false;
    gone = std::move(it->second);
    sequences_.erase(it);
    return true;
}

// The caller's array must have room for four counts, in the order handles, instances, offscreen
// pictures, sequences. They are read under one lock and so belong to the same moment.
void ServicesState::CountLive(std::int32_t counts[4]) {
    std::lock_guard guard(lock_);
    counts[0] = static_cast<std::int32_t>(handles_.size());
    counts[1] = static_cast<std::int32_t>(instances_.size());
    counts[2] = static_cast<std::int32_t>(gworlds_.size());
    counts[3] = static_cast<std::int32_t>(sequences_.size());
}

}  // namespace zep::qt
