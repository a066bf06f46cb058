#include "networks/TChatSource.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "foundation/TmkLogFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Enough to cover any delay between a message and its deletion, small enough to stay cheap.
constexpr size_t MaxRememberedDeletions = 8192;
// How often a removed message that is still on air is looked at again.
constexpr int WaitingRetryMs = 1000;
// Removals waiting for a batch beyond which the readers wait.
constexpr int MaxWaitingRemovals = 1000;
// A batch this late means the main thread is behind: the readers wait for it.
constexpr qint64 LateBatchMs = 4 * TChatSource::BatchIntervalMs;

struct TRemovalHookEntry {
    const void* Owner;
    TChatSource::TRemovalHook Hook;
};

std::vector<TRemovalHookEntry>& RemovalHooks()
{
    static std::vector<TRemovalHookEntry> hooks;
    return hooks;
}

void NotifyRemovalHooks(TBaseDataSource& Source, const TChatEvent& Removal)
{
    for (const TRemovalHookEntry& entry : RemovalHooks())
        entry.Hook(Source, Removal);
}

} // namespace

void TChatSource::AddRemovalHook(const void* Owner, TRemovalHook Hook)
{
    RemovalHooks().push_back({ Owner, std::move(Hook) });
}

void TChatSource::RemoveRemovalHook(const void* Owner)
{
    std::erase_if(RemovalHooks(), [Owner](const TRemovalHookEntry& Entry) { return Entry.Owner == Owner; });
}

TChatEvent TChatEvent::Message(std::unique_ptr<TContentItem> Item)
{
    TChatEvent event;
    event.Kind = ceMessage;
    event.Item = std::move(Item);
    return event;
}

TChatEvent TChatEvent::Removal(TKind Kind, const QString& Key)
{
    TChatEvent event;
    event.Kind = Kind;
    event.Key = Key;
    return event;
}

TChatSource::TChatSource(TNetworkKind Kind)
    : TNetworkSource(std::move(Kind))
    , FBatchTimer(std::make_unique<QTimer>())
    , FRetryTimer(std::make_unique<QTimer>())
{
    FBatchTimer->setSingleShot(true);
    // A coarse timer may fire early, and batches must not come closer than the interval.
    FBatchTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FBatchTimer.get(), &QTimer::timeout, Handle(), [this] { Flush(); });
    FRetryTimer->setInterval(WaitingRetryMs);
    QObject::connect(FRetryTimer.get(), &QTimer::timeout, Handle(), [this] {
        if (auto* source = dynamic_cast<TBaseDataSource*>(DataLink())) {
            source->Lock();
            RetryWaiting(*source);
            source->Unlock();
        }
    });
}

TChatSource::~TChatSource()
{
    // Its controls call this source: it goes with it, also from a rundown that still shows it.
    delete FPane;
}

void TChatSource::Deliver(std::vector<TChatEvent> Events)
{
    std::lock_guard guard(FIntakeLock);
    bool changed = false;
    for (TChatEvent& event : Events) {
        if (event.Kind == TChatEvent::ceMessage) {
            if (!event.Item || FDeleted.contains(event.Item->ID()))
                continue;
            if (FPaused) {
                ++FDropped;
                changed = true;
                continue;
            }
            ++FPendingMessages;
        } else {
            if (event.Kind == TChatEvent::ceRemoveMessage)
                RememberDeleted(event.Key);
            PurgePending(event);
        }
        FPending.push_back(std::move(event));
        changed = true;
    }
    // The source would drop the oldest beyond Max Items anyway: they go before they cost anything.
    const int bound = FMaxWaiting;
    for (auto it = FPending.begin(); FPendingMessages > bound && it != FPending.end();) {
        if (it->Kind != TChatEvent::ceMessage) {
            ++it;
            continue;
        }
        it = FPending.erase(it);
        --FPendingMessages;
        ++FFloodDropped;
    }
    if (!changed || FFlushScheduled)
        return;
    FFlushScheduled = true;
    FSinceScheduled.start();
    QMetaObject::invokeMethod(
        Handle(), [this] { ScheduleFlush(); }, Qt::QueuedConnection);
}

bool TChatSource::Backlogged() const
{
    // Messages beyond the bound are dropped as they come; removals are not, and a main thread
    // that is late for its batch is busy with something more important.
    std::lock_guard guard(FIntakeLock);
    return FPending.size() > size_t(2 * FMaxWaiting + MaxWaitingRemovals)
        || (FFlushScheduled && FSinceScheduled.elapsed() > LateBatchMs);
}

int TChatSource::Waiting() const
{
    std::lock_guard guard(FIntakeLock);
    return int(FPending.size());
}

void TChatSource::PurgePending(const TChatEvent& Removal)
{
    const auto purged = std::erase_if(FPending, [&Removal](const TChatEvent& Event) {
        if (Event.Kind != TChatEvent::ceMessage)
            return false;
        switch (Removal.Kind) {
        case TChatEvent::ceRemoveMessage:
            return Event.Item->ID().compare(Removal.Key, Qt::CaseInsensitive) == 0;
        case TChatEvent::ceRemoveAuthor:
            return Event.Item->GetFieldValue(fnAuthorId) == Removal.Key;
        default:
            return true;
        }
    });
    FPendingMessages -= int(purged);
}

void TChatSource::RememberDeleted(const QString& ID)
{
    if (ID.isEmpty() || FDeleted.contains(ID))
        return;
    FDeleted.insert(ID);
    FDeletedOrder.push_back(ID);
    if (FDeletedOrder.size() > MaxRememberedDeletions) {
        FDeleted.remove(FDeletedOrder.front());
        FDeletedOrder.pop_front();
    }
}

void TChatSource::UpdateWaitingBound()
{
    if (auto* source = dynamic_cast<TBaseDataSource*>(DataLink()))
        FMaxWaiting = qMax(1, source->Config().MaxItems);
}

void TChatSource::ScheduleFlush()
{
    UpdateWaitingBound();
    const qint64 since = FSinceFlush.isValid() ? FSinceFlush.elapsed() : BatchIntervalMs;
    FBatchTimer->start(int(qMax<qint64>(0, BatchIntervalMs - since)));
}

void TChatSource::Flush()
{
    {
        std::lock_guard guard(FIntakeLock);
        FFlushScheduled = false;
    }
    FSinceFlush.restart();
    UpdateWaitingBound();
    UpdateNotes();
    auto* source = dynamic_cast<TBaseDataSource*>(DataLink());
    if (!source) {
        std::lock_guard guard(FIntakeLock);
        FPending.clear();
        FPendingMessages = 0;
        return;
    }
    // Taken in small slices, so the budget is kept even when each message costs more than usual.
    constexpr size_t SliceSize = 64;
    std::vector<TChatEvent> events;
    const auto takeSlice = [&] {
        events.clear();
        std::lock_guard guard(FIntakeLock);
        while (!FPending.empty() && events.size() < SliceSize) {
            if (FPending.front().Kind == TChatEvent::ceMessage)
                --FPendingMessages;
            events.push_back(std::move(FPending.front()));
            FPending.pop_front();
        }
        return !events.empty();
    };
    if (!takeSlice())
        return;
    QElapsedTimer spent;
    spent.start();
    source->Lock();
    struct TUnlock {
        TBaseDataSource& Source;
        ~TUnlock() { Source.Unlock(); }
    } unlock { *source };
    source->BeginUpdate();
    qint64 messages = 0;
    try {
        RetryWaiting(*source);
        do {
            for (TChatEvent& event : events) {
                messages += event.Kind == TChatEvent::ceMessage;
                Apply(*source, event);
            }
        } while (spent.elapsed() < FlushBudgetMs && takeSlice());
    } catch (const std::exception& error) {
        // One broken message must not keep the rest of the chat off the rundown.
        Log(QStringLiteral("Data source \"%1\": a chat batch stopped: %2")
                .arg(DisplayName(), QString::fromLocal8Bit(error.what())));
    }
    source->EndUpdate();
    if (messages > 0)
        ReportReceived(int(messages));
    std::lock_guard guard(FIntakeLock);
    if (!FPending.empty() && !FFlushScheduled) {
        FFlushScheduled = true;
        FSinceScheduled.start();
        FBatchTimer->start(BatchIntervalMs);
    }
}

void TChatSource::Apply(TBaseDataSource& Source, TChatEvent& Event)
{
    switch (Event.Kind) {
    case TChatEvent::ceMessage:
        Source.Add(Event.Item.release());
        break;
    case TChatEvent::ceRemoveMessage:
        NotifyRemovalHooks(Source, Event);
        if (TContentItem* item = Source.ByID(Event.Key))
            TakeAway(Source, item);
        break;
    case TChatEvent::ceRemoveAuthor:
    case TChatEvent::ceClearChat: {
        if (Event.Kind == TChatEvent::ceRemoveAuthor)
            NotifyRemovalHooks(Source, Event);
        std::vector<TContentItem*> doomed;
        for (int i = 0; i < Source.Count(); ++i) {
            TContentItem* item = Source.ByIndex(i);
            if (Event.Kind == TChatEvent::ceClearChat || item->GetFieldValue(fnAuthorId) == Event.Key)
                doomed.push_back(item);
        }
        for (TContentItem* item : doomed)
            TakeAway(Source, item);
        break;
    }
    }
}

void TChatSource::TakeAway(TBaseDataSource& Source, TContentItem* Item)
{
    const QString id = Item->ID();
    if (Source.Remove(Item))
        return;
    // Yanking it would cut the graphic mid-air: it stays until it leaves, but is never chosen again.
    Item->SetFloated(true);
    if (Source.NextItem() == Item)
        Source.SetNextItem(nullptr);
    Source.NotifyItemChanged(Item);
    FWaiting.insert(id);
    FRetryTimer->start();
}

void TChatSource::RetryWaiting(TBaseDataSource& Source)
{
    for (auto it = FWaiting.begin(); it != FWaiting.end();) {
        TContentItem* item = Source.ByID(*it);
        if (!item || Source.Remove(item))
            it = FWaiting.erase(it);
        else
            ++it;
    }
    if (FWaiting.isEmpty())
        FRetryTimer->stop();
}

QStringList TChatSource::WaitingToLeaveAir() const
{
    return FWaiting.values();
}

void TChatSource::ClearAllItems()
{
    TNetworkSource::ClearAllItems();
    FWaiting.clear();
    FRetryTimer->stop();
}

void TChatSource::SetIntakePaused(bool Value)
{
    if (Value && !FPaused)
        FDropped = 0;
    FPaused = Value;
    if (FPauseBox && FPauseBox->isChecked() != Value)
        FPauseBox->setChecked(Value);
    UpdateNotes();
}

void TChatSource::SetChatNotes(const QString& Notes)
{
    FChatNotes = Notes;
    UpdateNotes();
}

void TChatSource::OnFindings(const TNetworkFindings& Findings)
{
    const QString notes = Findings.Problems.join(QStringLiteral("; "));
    if (notes != FReadingNotes) {
        for (const QString& problem : Findings.Problems)
            Log(QStringLiteral("Data source \"%1\": %2").arg(DisplayName(), problem));
        FReadingNotes = notes;
    }
    UpdateNotes();
}

void TChatSource::UpdateNotes()
{
    QStringList notes;
    if (!FReadingNotes.isEmpty())
        notes << FReadingNotes;
    if (!FChatNotes.isEmpty())
        notes << FChatNotes;
    const QString dropped = QStringLiteral("%1 messages dropped").arg(qint64(FDropped));
    if (FPaused)
        notes << QStringLiteral("intake paused, ") + dropped;
    if (FFloodDropped > 0)
        notes << QStringLiteral("chat flood: %1 messages dropped, the oldest first, beyond Max Items")
                     .arg(qint64(FFloodDropped));
    if (FDroppedLabel)
        FDroppedLabel->setText(
            FPaused || FDropped > 0 ? QStringLiteral("While paused: ") + dropped : QString());
    ReportAnswerNotes(notes.join(QStringLiteral("; ")));
}

QWidget* TChatSource::GetCustomPane()
{
    if (!FPane) {
        FPane = new QWidget;
        FPane->setObjectName(QStringLiteral("chatPane"));
        FPane->setWindowTitle(QStringLiteral("Chat"));
        auto* layout = new QVBoxLayout(FPane);
        FPauseBox = new QCheckBox(QStringLiteral("Pause intake"), FPane);
        FPauseBox->setObjectName(QStringLiteral("cbPauseIntake"));
        FPauseBox->setChecked(FPaused);
        FDroppedLabel = new QLabel(FPane);
        FDroppedLabel->setObjectName(QStringLiteral("lblDropped"));
        layout->addWidget(FPauseBox);
        layout->addWidget(FDroppedLabel);
        layout->addStretch();
        QObject::connect(FPauseBox, &QCheckBox::toggled, FPane, [this](bool On) { SetIntakePaused(On); });
        UpdateNotes();
    }
    return FPane;
}
