#pragma once
#include "foundation/TEventLink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A multicast list of callbacks. Notify calls the most recently added link first, on the
// raising thread, with the list's lock released, so a callback may Add, Remove or Notify.
// Thread-safe.
class TEventLinks {
public:
    TEventLinks() = default;
    ~TEventLinks();
    TEventLinks(const TEventLinks&) = delete;
    TEventLinks& operator=(const TEventLinks&) = delete;

    // Appends a link; the same link added twice is called twice.
    void Add(const TEventLink& Link);
    // Adds the link only when no equal link is registered.
    void AddNoDupe(const TEventLink& Link);
    // Puts the link at the front, so it is called last. The index is not used.
    void Insert(int Index, const TEventLink& Link);
    // Removes the first equal link; waits while that link runs on another thread. Unknown links
    // are ignored.
    void Remove(const TEventLink& Link);
    void Clear();
    // Calls every link; an exception from a link ends the notification and reaches the caller.
    // Dropped (not queued) while BeginUpdate is in force.
    void Notify(int State, void* Data);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    // The number of entries, emptied ones included.
    int Count() const;

    void Lock() { FLock.lock(); }
    void UnLock() { FLock.unlock(); }

private:
    struct TEventLinkActiveItem {
        TEventLink FItem;
        std::thread::id FThread;
    };

    void CompactIfIdle();

    mutable std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TEventLink>> FItems;
    std::vector<std::unique_ptr<TEventLinkActiveItem>> FActiveItems;
    std::atomic<int> FUpdateCount { 0 };
    bool FChanged = false;
    int FNotifyCount = 0;
};
