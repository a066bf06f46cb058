#pragma once
#include "content/TContentItem.h"
#include "networks/TNetworkSource.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class QCheckBox;
class QLabel;
class QTimer;
class TBaseDataSource;

// One thing a live chat says: a new message, or a moderator's removal.
struct TChatEvent {
    enum TKind {
        // Item is a new message; its "authorid" field names its author.
        ceMessage,
        // Key is the ID of a message to take away.
        ceRemoveMessage,
        // Key is an author (the "authorid" field) whose messages all go.
        ceRemoveAuthor,
        // The whole chat was cleared.
        ceClearChat,
    };
    TKind Kind = ceMessage;
    std::unique_ptr<TContentItem> Item;
    QString Key;

    static TChatEvent Message(std::unique_ptr<TContentItem> Item);
    static TChatEvent Removal(TKind Kind, const QString& Key = QString());
};

// The hidden field that names a chat message's author for removals by author.
inline constexpr QLatin1String fnAuthorId("authorid");

// The frame of the live chat feeds. Messages and removals are read off the main thread and handed
// in (Deliver, any thread); the main thread takes them in batches, at most one every 250 ms, each
// inside one lock and update bracket, so a busy chat costs one repaint per batch. A removal takes
// its messages away wherever they are: still waiting for a batch, in the source, or arriving later
// (a deleted message ID is remembered). A message on air, or waiting in a scene group, is floated
// at once, so no choice takes it again, and goes when it has left the air. "Pause intake" drops
// new messages without disconnecting and counts them; removals still apply. A flood costs the main
// thread at most FlushBudgetMs per batch: what is left waits for the next one, and what waits is
// bounded by the source's Max Items (the oldest messages go first, counted in the health line), so
// the readers slow down (Backlogged) instead of the program.
class TChatSource : public TNetworkSource {
public:
    static constexpr int BatchIntervalMs = 250;
    // The main thread's time for one batch: the engine's frame clock and the operator come first.
    static constexpr int FlushBudgetMs = 8;

    explicit TChatSource(TNetworkKind Kind);
    ~TChatSource() override;

    // Thread-safe. Messages while intake is paused are dropped and counted.
    void Deliver(std::vector<TChatEvent> Events);

    bool IntakePaused() const { return FPaused; }
    // Main thread: takes effect for the next message delivered.
    void SetIntakePaused(bool Value);
    // Messages dropped while intake was paused, since it was last paused.
    qint64 DroppedWhilePaused() const { return FDropped; }
    // Messages dropped because more waited for a batch than the source keeps (Max Items).
    qint64 DroppedInFlood() const { return FFloodDropped; }
    // Thread-safe: the main thread is behind (its batch is late, or removals pile up); a reader
    // stops reading until this is false again.
    bool Backlogged() const;
    // Thread-safe: the messages waiting for a batch.
    int Waiting() const;
    // The IDs of messages removed by a moderator that still wait to leave the air.
    QStringList WaitingToLeaveAir() const;

    // Hears each removal (ceRemoveMessage, ceRemoveAuthor) a chat source applies, on the main
    // thread, with the data source it applies to.
    using TRemovalHook = std::function<void(TBaseDataSource& Source, const TChatEvent& Removal)>;
    // Main thread; Owner names the hook for RemoveRemovalHook.
    static void AddRemovalHook(const void* Owner, TRemovalHook Hook);
    // Unknown owners are ignored.
    static void RemoveRemovalHook(const void* Owner);

    // The "Pause intake" toggle with the count of dropped messages.
    QWidget* GetCustomPane() override;
    void ClearAllItems() override;

protected:
    // What the health notes say about the chat itself ("chat ended"); empty for nothing.
    void SetChatNotes(const QString& Notes);
    // The reading's skipped records join the chat's own notes rather than replace them.
    void OnFindings(const TNetworkFindings& Findings) override;

private:
    void ScheduleFlush();
    void Flush();
    // Takes the source's Max Items as the bound of what waits; main thread.
    void UpdateWaitingBound();
    void Apply(TBaseDataSource& Source, TChatEvent& Event);
    // Removes Item, or floats it and keeps its ID when it cannot go now (on air).
    void TakeAway(TBaseDataSource& Source, TContentItem* Item);
    void RetryWaiting(TBaseDataSource& Source);
    void UpdateNotes();
    // Drops the waiting messages a removal takes away; the intake lock is held.
    void PurgePending(const TChatEvent& Removal);
    void RememberDeleted(const QString& ID);

    mutable std::mutex FIntakeLock;
    std::deque<TChatEvent> FPending;
    // Messages among FPending.
    int FPendingMessages = 0;
    std::atomic<int> FMaxWaiting { 50 };
    std::atomic<qint64> FFloodDropped { 0 };
    // Deleted message IDs, oldest first, bounded, so a late copy of a deleted message stays out.
    std::deque<QString> FDeletedOrder;
    QSet<QString> FDeleted;
    bool FFlushScheduled = false;
    QElapsedTimer FSinceScheduled;
    std::atomic<bool> FPaused { false };
    std::atomic<qint64> FDropped { 0 };

    // Main thread.
    std::unique_ptr<QTimer> FBatchTimer;
    std::unique_ptr<QTimer> FRetryTimer;
    QElapsedTimer FSinceFlush;
    QSet<QString> FWaiting;
    QString FChatNotes;
    QString FReadingNotes;
    QPointer<QWidget> FPane;
    QPointer<QCheckBox> FPauseBox;
    QPointer<QLabel> FDroppedLabel;
};
