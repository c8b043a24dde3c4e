#pragma once

// The handles a pool adapter hands out: at most 1000 in use at once, each in a slot of the pool,
// and the two maps between them and the SDK's own handles. An SDK numbers its logins, streams and
// playbacks (downloads among them) each on its own, so an SDK handle names an adapter handle only
// together with its kind.
//
// A released handle is not handed out again while a late call may still carry it (a stop queued
// behind its login's logout, a call the host left behind): each slot counts how often it was handed
// out, and its handle is base + slot + 1000 × that generation, so the slot's next handle is another
// value however full the pool is. A value returns only after its slot was reused some two million
// times (handles stay positive 32-bit ints); the pool also goes round its slots, taking the next free
// one after the last it gave. A stale handle names nothing: it maps to no SDK object and freeing it
// frees nothing. One lock keeps the slots and both maps together: a handle is never free while it is
// still mapped.

#include <functional>
#include <map>
#include <mutex>
#include <utility>

enum class HandleKind { Login, Stream, Playback };

class HandlePool {
public:
    static constexpr int kSize = 1000;

    explicit HandlePool(int base);

    int Base() const { return m_base; }
    // A free slot's next handle (the slot after the one handed out last, round the pool), now in use;
    // 0 with the debug line "freeport error-------------\n" when all slots are in use.
    int AllocHandle();
    // Frees the slot of a handle in use; any other value (outside the pool, or a handle whose slot
    // was freed and handed out again since) changes nothing.
    void FreeHandle(int handle);
    // A new handle mapped to an SDK object just opened; 0, with the object closed by close, when the
    // pool is full.
    int TakeHandle(int vendorHandle, HandleKind kind, const std::function<void(int vendorHandle)>& close);
    // Records the pair in both maps (an existing entry is replaced).
    void MapHandles(int vendorHandle, int ownHandle, HandleKind kind);
    // The SDK handle of an own handle, or -1.
    int ToVendorHandle(int ownHandle) const;
    // The own handle of an SDK handle of that kind, or -1.
    int ToOwnHandle(int vendorHandle, HandleKind kind) const;
    // Removes the own handle's pair from both maps.
    void UnmapHandle(int ownHandle);
    // UnmapHandle, then FreeHandle, in one step.
    void ReleaseHandle(int ownHandle);

private:
    int AllocLocked();
    void MapLocked(int vendorHandle, int ownHandle, HandleKind kind);
    void UnmapLocked(int ownHandle);
    void FreeLocked(int handle);
    // The slot of a handle now in use, or -1.
    int SlotInUseLocked(int handle) const;

    const int m_base;
    const int m_generations;   // generations a slot counts before its values come round again
    mutable std::mutex m_lock; // everything below
    bool m_used[kSize] = {};
    int m_generation[kSize] = {}; // the generation of each slot's current (or last) handle
    int m_next = 0;               // the slot the next allocation looks at first
    std::map<std::pair<HandleKind, int>, int> m_vendorToOwn;
    std::map<int, std::pair<HandleKind, int>> m_ownToVendor;
};
