#pragma once

// The handles a pool adapter hands out: 1000 values from its base (slot i stands for base + i),
// and the two maps between them and the SDK's own handles. An SDK numbers its logins, streams and
// playbacks (downloads among them) each on its own, so an SDK handle names an adapter handle only
// together with its kind.
//
// A released handle is not handed out again soon: the pool goes round its slots, taking the next
// free one after the last it gave, so that a late call still carrying a released handle (a stop
// queued behind its login's logout) finds no mapping instead of another device's stream. One lock
// keeps the slots and both maps together: a handle is never free while it is still mapped.

#include <functional>
#include <map>
#include <mutex>
#include <utility>

enum class HandleKind { Login, Stream, Playback };

class HandlePool {
public:
    static constexpr int kSize = 1000;

    explicit HandlePool(int base) : m_base(base) {}

    int Base() const { return m_base; }
    // The next free handle after the one handed out last (round the pool), now in use; 0 with the
    // debug line "freeport error-------------\n" when all are in use.
    int AllocHandle();
    // Frees a handle of the pool; a value outside it changes nothing.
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

    const int m_base;
    mutable std::mutex m_lock; // everything below
    bool m_used[kSize] = {};
    int m_next = 0; // the slot the next allocation looks at first
    std::map<std::pair<HandleKind, int>, int> m_vendorToOwn;
    std::map<int, std::pair<HandleKind, int>> m_ownToVendor;
};
