/*
 * Keeps a list of callbacks that may change while it is being called. Notify walks the entries
 * from the back and drops the lock around each call, with the running link recorded in
 * FActiveItems so that Remove on another thread can wait for it. During a walk Remove and Clear
 * only empty entries, which keeps the positions valid; the last walk to end erases the emptied
 * ones.
 */
#include "foundation/TEventLinks.h"

#include <algorithm>
#include <chrono>

TEventLinks::~TEventLinks()
{
    BeginUpdate();
    Clear();
}

void TEventLinks::Add(const TEventLink& Link)
{
    std::lock_guard guard(FLock);
    FItems.push_back(std::make_unique<TEventLink>(Link));
}

void TEventLinks::AddNoDupe(const TEventLink& Link)
{
    std::lock_guard guard(FLock);
    for (const auto& item : FItems)
        if (item && *item == Link)
            return;
    FItems.push_back(std::make_unique<TEventLink>(Link));
}

void TEventLinks::Insert(int /*Index*/, const TEventLink& Link)
{
    std::lock_guard guard(FLock);
    FItems.insert(FItems.begin(), std::make_unique<TEventLink>(Link));
}

void TEventLinks::Remove(const TEventLink& Link)
{
    const auto self = std::this_thread::get_id();
    for (;;) {
        {
            std::lock_guard guard(FLock);
            // A link running on this same thread is not waited for: a callback that removes itself
            // would otherwise wait for its own end.
            const bool runningElsewhere = std::any_of(FActiveItems.begin(), FActiveItems.end(),
                [&](const auto& a) { return a->FItem == Link && a->FThread != self; });
            if (!runningElsewhere) {
                auto it = std::find_if(
                    FItems.begin(), FItems.end(), [&](const auto& e) { return e && *e == Link; });
                if (it == FItems.end())
                    return;
                if (FNotifyCount < 1) {
                    FItems.erase(it);
                } else {
                    it->reset();
                    FChanged = true;
                }
                return;
            }
        }
        // The owner of the link may free itself right after Remove returns, so the running
        // callback on the other thread has to finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TEventLinks::Clear()
{
    std::lock_guard guard(FLock);
    if (FNotifyCount > 0) {
        // A notification is walking the list by position: empty the entries in place.
        for (auto& item : FItems)
            item.reset();
        FChanged = true;
    } else {
        FItems.clear();
    }
}

void TEventLinks::Notify(int State, void* Data)
{
    std::unique_lock guard(FLock);
    if (FUpdateCount > 0)
        return;
    const auto self = std::this_thread::get_id();
    ++FNotifyCount;
    // Does its work also when a link throws. By then activeEnd has taken the lock again, and
    // guard, declared earlier, releases it only afterwards.
    struct TNotifyEnd {
        TEventLinks* Links;
        ~TNotifyEnd()
        {
            --Links->FNotifyCount;
            Links->CompactIfIdle();
        }
    } notifyEnd { this };

    const size_t count = FItems.size();
    // Links appended by a callback land at index count or above, so this walk does not reach them.
    for (size_t i = count; i-- > 0;) {
        if (i >= FItems.size() || !FItems[i])
            continue;
        // Holds a copy of the link, since the entry may be emptied as soon as the lock is
        // released.
        auto active = std::make_unique<TEventLinkActiveItem>(TEventLinkActiveItem { *FItems[i], self });
        TEventLinkActiveItem* record = active.get();
        FActiveItems.push_back(std::move(active));
        const TEventLink link = record->FItem;
        struct TActiveEnd {
            TEventLinks* Links;
            TEventLinkActiveItem* Record;
            std::unique_lock<std::recursive_mutex>& Guard;
            ~TActiveEnd()
            {
                Guard.lock();
                // Found by address, not by link, because equal links can be running at the same
                // time.
                auto& list = Links->FActiveItems;
                list.erase(
                    std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.get() == Record; }));
            }
        } activeEnd { this, record, guard };
        guard.unlock();
        link(State, Data);
    }
}

void TEventLinks::CompactIfIdle()
{
    if (FChanged && FNotifyCount == 0) {
        FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
        FChanged = false;
    }
}

void TEventLinks::BeginUpdate()
{
    ++FUpdateCount;
}

void TEventLinks::EndUpdate()
{
    int current = FUpdateCount.load();
    // Lowers the count only while it is above zero, so an EndUpdate without its BeginUpdate leaves
    // 0, not -1.
    while (current > 0 && !FUpdateCount.compare_exchange_weak(current, current - 1)) { }
}

int TEventLinks::Count() const
{
    std::lock_guard guard(FLock);
    return int(FItems.size());
}
