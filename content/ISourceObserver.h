#pragma once
#include <QString>

class TContentItem;
class TDownloadNotification;

// The typed notifications of a data source, for its readers in the program. They travel on the
// source's event links (which stay for plug-ins and peers), so they come in the same order, on the
// same thread and under the same lock as the integer events: on the main thread; ItemAdded,
// ItemMoved and ItemRemoved while the source's lock is held and its raiser waits.
class ISourceObserver {
public:
    virtual void AutoPlayChanged() { }
    virtual void NextItemChanged() { }
    virtual void ItemAdded(TContentItem& Item) { (void)Item; }
    virtual void ItemMoved(TContentItem& Item) { (void)Item; }
    // Item is still in the list.
    virtual void ItemRemoved(TContentItem& Item) { (void)Item; }
    virtual void BeginUpdate() { }
    virtual void EndUpdate() { }
    virtual void RefreshView() { }
    virtual void FitChecked() { }
    // An item's state changed; the item with ItemID may be gone by now.
    virtual void ItemStatusChanged(const QString& ItemID) { (void)ItemID; }
    virtual void FeedHealthChanged() { }
    virtual void DownloadStatus(const TDownloadNotification& Notification) { (void)Notification; }

protected:
    ~ISourceObserver() = default;
};
