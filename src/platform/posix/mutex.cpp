// Mutex kernel objects: owned by one thread at a time, recursive; a named mutex is shared by every
// handle opened with its name in this process (the scope the system needs them for).
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "handles.h"

namespace zep::platform {
namespace {

// The lock guards owner and recursion and is held only while they are examined or changed, not for
// as long as a thread owns the mutex. The owner counts only while recursion is above 0.
struct MutexState {
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    unsigned recursion = 0;
};

// Each CreateMutexA call makes its own object around the possibly shared state, so removing one
// handle leaves the others working.
struct MutexObject final : KernelObject {
    explicit MutexObject(std::shared_ptr<MutexState> state) : state(std::move(state)) {}
    std::shared_ptr<MutexState> state;
};

// Guards the map of names. Its weak pointers do not keep a mutex alive after its last handle and
// waiter are gone.
std::mutex namesLock;
std::map<std::string, std::weak_ptr<MutexState>>& Names() {
    static auto* names = new std::map<std::string, std::weak_ptr<MutexState>>;
    return *names;
}

}  // namespace
}  // namespace zep::platform

using namespace zep::platform;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*security*/, BOOL initialOwner, LPCSTR name) {
    std::shared_ptr<MutexState> state;
    bool existed = false;
    if (name && *name) {
        std::lock_guard guard(namesLock);
        auto& slot = Names()[name];
        state = slot.lock();
        existed = state != nullptr;
        if (!state) slot = state = std::make_shared<MutexState>();
        // The entry just used survives this sweep because state holds a strong reference to it.
        for (auto it = Names().begin(); it != Names().end();)  // forget names nobody holds
            it = it->second.expired() ? Names().erase(it) : std::next(it);
    } else {
        state = std::make_shared<MutexState>();
    }
    // An existing mutex is not acquired even when initialOwner is set; the caller has to wait for
    // it.
    if (initialOwner && !existed) {
        state->owner = std::this_thread::get_id();
        state->recursion = 1;
    }
    HANDLE handle = AddHandle(std::make_shared<MutexObject>(state));
    // When AddHandle fails, the error it set is left in place.
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto object = LookUp<MutexObject>(mutex);
    if (!object) return FALSE;
    MutexState& s = *object->state;
    std::lock_guard guard(s.lock);
    if (s.recursion == 0 || s.owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Only the release that matches the first acquisition frees the mutex. One waiter is woken,
    // since only one can take it.
    if (--s.recursion == 0) {
        s.owner = std::thread::id();
        s.released.notify_one();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = LookUp<MutexObject>(handle);
    if (!object) return WAIT_FAILED;
    MutexState& s = *object->state;
    std::unique_lock guard(s.lock);
    auto me = std::this_thread::get_id();
    // Lets the owner in again at once, and sends a waiter back to sleep after a spurious wakeup.
    auto free = [&] { return s.recursion == 0 || s.owner == me; };
    if (milliseconds == INFINITE) {
        s.released.wait(guard, free);
    } else if (!s.released.wait_for(guard, std::chrono::milliseconds(milliseconds), free)) {
        return WAIT_TIMEOUT;
    }
    // The wait returns with the lock held, so no other thread can take the mutex between the test
    // and this line.
    s.owner = me;
    ++s.recursion;
    return WAIT_OBJECT_0;
}
