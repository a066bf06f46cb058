#include "content/TBaseDataSource.h"

#include "content/IItemPictures.h"
#include "content/TContentItem.h"
#include "content/TDownloadNotification.h"
#include "content/TItemFit.h"
#include "content/TgvConfigData.h"
#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "foundation/Csv.h"
#include "foundation/TEventSync.h"

#include <QFile>

#include <QTimer>
#include <algorithm>

#include <cmath>
#include <random>

namespace {

constexpr quint32 FixedRundownColor = 0x00A6A6A6;
constexpr quint32 RundownColorRotation[5] = { 0x00A2AD95, 0x00A6A6B5, 0x00AB9090, 0x009DA69D, 0x009DA6A6 };

// One generator for every random choice of the process, seeded when the program starts.
std::mt19937& RandomGenerator()
{
    static std::mt19937 generator(std::random_device {}());
    return generator;
}

// What a message this source posts to itself on the main thread asks for; it travels as the
// message's first datum.
enum TMessageKind : intptr_t {
    mkDeliverEvent, // an event (second datum) with its data (third) for the source's links
    mkAutoPlayStep, // one autoplay step
};

void* AsData(intptr_t Value)
{
    return reinterpret_cast<void*>(Value);
}

// Reads an event of the source's links back into the typed notification it stands for.
void NotifyObserver(void* Observer, int State, void* Data)
{
    auto* observer = static_cast<ISourceObserver*>(Observer);
    switch (State) {
    case evAutoPlayChanged:
        observer->AutoPlayChanged();
        break;
    case evNextItemChanged:
        observer->NextItemChanged();
        break;
    case evItemAdded:
        observer->ItemAdded(*static_cast<TContentItem*>(Data));
        break;
    case evItemMoved:
        observer->ItemMoved(*static_cast<TContentItem*>(Data));
        break;
    case evItemRemoved:
        observer->ItemRemoved(*static_cast<TContentItem*>(Data));
        break;
    case evBeginUpdate:
        observer->BeginUpdate();
        break;
    case evEndUpdate:
        observer->EndUpdate();
        break;
    case evRefreshView:
        observer->RefreshView();
        break;
    case evFitChecked:
        observer->FitChecked();
        break;
    case evItemStatusChanged:
        // The carrier holds only the item's ID.
        if (Data)
            observer->ItemStatusChanged(static_cast<const TContentItem*>(Data)->ID());
        break;
    case evFeedHealthChanged:
        observer->FeedHealthChanged();
        break;
    case evDownloadStatus:
        if (Data)
            observer->DownloadStatus(*static_cast<const TDownloadNotification*>(Data));
        break;
    default:
        break;
    }
}

TEventLink ObserverLink(ISourceObserver* Observer)
{
    return TEventLink { &NotifyObserver, Observer };
}

} // namespace

TBaseDataSource::TBaseDataSource(const TContentServices* Services)
    : FGUID(QUuid::createUuid())
    , FServices(Services)
    , FTickSource(GetTickCount32)
{
    if (const TgvConfigData* settings = FServices ? FServices->Config : nullptr) {
        FConfig.FontSize = settings->DefaultFontSize();
        if (settings->AutoAssignColors()) {
            const int existing = FServices->SourceCount ? FServices->SourceCount() : 0;
            FConfig.RundownColor = RundownColorRotation[existing % 5];
        } else {
            FConfig.RundownColor = FixedRundownColor;
        }
    }
    FMsgID = TEventSync::Instance().RegisterMessageCallback(
        [this](void* D1, void* D2, void* D3) { return OnMessageCallback(D1, D2, D3); });
    FPictures = FServices ? FServices->Pictures : nullptr;
    if (FPictures)
        FPictures->EventLinks()->Add(TEventLink::Of<&TBaseDataSource::OnImageCacheEvent>(this));
    FAutoPlayTimer = std::make_unique<QTimer>();
    FAutoPlayTimer->setInterval(3000);
    QObject::connect(FAutoPlayTimer.get(), &QTimer::timeout, [this] { OnAutoPlayTimer(); });
    FPictureWaitTimer = std::make_unique<QTimer>();
    FPictureWaitTimer->setSingleShot(true);
    FPictureWaitTimer->setInterval(PictureWaitMs);
    QObject::connect(FPictureWaitTimer.get(), &QTimer::timeout, [this] { FinishAutoPlayStep(); });
}

TBaseDataSource::~TBaseDataSource()
{
    FAutoPlayTimer.reset();
    FPictureWaitTimer.reset();
    if (FPictures)
        FPictures->EventLinks()->Remove(TEventLink::Of<&TBaseDataSource::OnImageCacheEvent>(this));
    TEventSync::Instance().DeRegisterMessageCallback(FMsgID);
    // Carriers still queued for the main thread will never be delivered now.
    while (!FCarriers.empty())
        FreeCarrier(FCarriers.front().second);
    FEventLinks.BeginUpdate();
    // At shutdown the playback manager goes before the sources, and with it what they installed.
    if (IItemPlayout* playout = FServices ? FServices->Playout : nullptr)
        playout->ForgetDataSource(this);
    for (TContentItem* item : FItems) {
        ForgetItem(item);
        delete item;
    }
    FItems.clear();
    FItemsByID.Clear();
}

void* TBaseDataSource::OnMessageCallback(void* Data1, void* Data2, void* Data3)
{
    switch (TMessageKind(reinterpret_cast<intptr_t>(Data1))) {
    case mkDeliverEvent: {
        const int state = int(reinterpret_cast<intptr_t>(Data2));
        if (state == evDownloadStatus)
            NoteDownloadStatus(*static_cast<const TDownloadNotification*>(Data3));
        FEventLinks.Notify(state, Data3);
        if (state == evItemStatusChanged || state == evDownloadStatus)
            FreeCarrier(Data3);
        // A step waiting for the next item's pictures goes on as soon as they are in.
        if (state == evDownloadStatus && FPictureWaitTimer->isActive() && !PicturesPending(FNextItem))
            FinishAutoPlayStep();
        break;
    }
    case mkAutoPlayStep:
        RunAutoPlayStep();
        break;
    }
    return nullptr;
}

void TBaseDataSource::PostCarrier(int State, void* Data)
{
    {
        std::lock_guard guard(FCarrierLock);
        FCarriers.emplace_back(State, Data);
    }
    ASyncEvent(State, Data);
}

void TBaseDataSource::FreeCarrier(void* Data)
{
    int state = 0;
    {
        std::lock_guard guard(FCarrierLock);
        const auto it = std::find_if(
            FCarriers.begin(), FCarriers.end(), [Data](const auto& C) { return C.second == Data; });
        if (it == FCarriers.end())
            return;
        state = it->first;
        FCarriers.erase(it);
    }
    if (state == evItemStatusChanged)
        delete static_cast<TContentItem*>(Data);
    else
        delete static_cast<TDownloadNotification*>(Data);
}

void TBaseDataSource::SyncEvent(int State, void* Data)
{
    TEventSync::Instance().SendMessageCallback(FMsgID, AsData(mkDeliverEvent), AsData(State), Data);
}

void TBaseDataSource::ASyncEvent(int State, void* Data)
{
    TEventSync::Instance().PostMessageCallback(FMsgID, AsData(mkDeliverEvent), AsData(State), Data);
}

TContentItem* TBaseDataSource::AddItem(TContentItem* Item)
{
    std::lock_guard guard(FLock);
    TContentItem* kept = FItemsByID.GetValueByKey(Item->ID());
    if (kept) {
        kept->AssignContent(*Item);
        delete Item;
    } else {
        kept = Item;
        FItems.Add(Item);
        FItemsByID.Add(Item->ID(), Item);
        SyncEvent(evItemAdded, Item);
    }
    if (SupportsMaxItems()) {
        while (Count() > FConfig.MaxItems) {
            const int before = Count();
            RemoveOldest();
            if (Count() == before)
                break; // every item is in use
        }
        // When every older item is in use the new item itself is the first idle one and is gone.
        if (IndexOf(kept) < 0)
            return nullptr;
    }
    if (!FNextItem && IsCandidate(kept))
        SetNextItem(kept);
    if (FNextItem)
        RequestImage(kept);
    return kept;
}

void TBaseDataSource::Add(TContentItem* Item)
{
    AddItem(Item);
}

void TBaseDataSource::AddAtIndex(TContentItem* Item, int Index)
{
    std::lock_guard guard(FLock);
    TContentItem* kept = AddItem(Item);
    if (!kept)
        return; // trimmed away at once
    // A negative place is refused as MoveToIndex refuses it: the item stays where Add put it.
    if (Index < 0)
        return;
    const int from = IndexOf(kept);
    MoveItem(from, Index < Count() ? Index : Count() - 1);
    SyncEvent(evItemMoved, kept);
}

void TBaseDataSource::MoveItem(int From, int To)
{
    if (From == To)
        return;
    TContentItem* item = FItems[From];
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, item);
}

void TBaseDataSource::MoveToIndex(TContentItem* Item, int Index)
{
    std::lock_guard guard(FLock);
    const int from = IndexOf(Item);
    if (from < 0 || Index < 0 || Index >= Count())
        return;
    MoveItem(from, Index);
    SyncEvent(evItemMoved, Item);
}

void TBaseDataSource::MoveToAfterItem(TContentItem* Item, TContentItem* AfterItem)
{
    std::lock_guard guard(FLock);
    const int c = IndexOf(Item);
    const int a = IndexOf(AfterItem);
    if (c < 0 || a < 0)
        return;
    MoveItem(c, c >= a ? a + 1 : a);
    SyncEvent(evItemMoved, Item);
}

bool TBaseDataSource::Remove(TContentItem* Item)
{
    if (!Item || Item->Status() == csOnAir || Item->Status() == csUpNext)
        return false;
    std::lock_guard guard(FLock);
    const int index = IndexOf(Item);
    if (index < 0)
        return false;
    if (Item == FNextItem)
        SetNextItem(nullptr);
    if (Item == FLastOnAirItem)
        FLastOnAirItem = nullptr;
    FItems.erase(FItems.begin() + index);
    FItemsByID.RemoveByValue(Item);
    SyncEvent(evItemRemoved, Item);
    RemoveRequestImage(Item);
    ForgetItem(Item);
    delete Item;
    return true;
}

void TBaseDataSource::RemoveOldest()
{
    std::lock_guard guard(FLock);
    for (TContentItem* item : FItems) {
        if (item->Status() == csIdle) {
            Remove(item);
            return;
        }
    }
}

void TBaseDataSource::ClearItems()
{
    std::lock_guard guard(FLock);
    while (!FItems.empty()) {
        TContentItem* item = FItems.front();
        if (item == FNextItem)
            SetNextItem(nullptr);
        if (item == FLastOnAirItem)
            FLastOnAirItem = nullptr;
        SyncEvent(evItemRemoved, item);
        FItems.erase(FItems.begin());
        ForgetItem(item);
        delete item;
    }
    FItemsByID.Clear();
}

void TBaseDataSource::BeginUpdate()
{
    SyncEvent(evBeginUpdate, nullptr);
}

void TBaseDataSource::EndUpdate()
{
    SyncEvent(evEndUpdate, nullptr);
    if (!FNextItem)
        ChooseNextItem();
}

// No lock: listeners of evItemAdded and evItemRemoved look items up on the main thread while the raising
// thread holds the lock and waits for them.
TContentItem* TBaseDataSource::ByID(const QString& ID)
{
    return FItemsByID.GetValueByKey(ID);
}

TContentItem* TBaseDataSource::ByIndex(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[Index] : nullptr;
}

int TBaseDataSource::PendingCount() const
{
    int pending = 0;
    for (int i = 0; i < Count(); ++i)
        pending += FItems[i]->Approval() == apPending;
    return pending;
}

TContentItem* TBaseDataSource::Next(const TContentItem* Item) const
{
    const int index = IndexOf(Item);
    return index >= 0 ? ByIndex(index + 1) : nullptr;
}

TContentItem* TBaseDataSource::Prev(const TContentItem* Item) const
{
    const int index = IndexOf(Item);
    return index > 0 ? ByIndex(index - 1) : nullptr;
}

void TBaseDataSource::AddObserver(ISourceObserver* Observer)
{
    FEventLinks.AddNoDupe(ObserverLink(Observer));
}

void TBaseDataSource::RemoveObserver(ISourceObserver* Observer)
{
    FEventLinks.Remove(ObserverLink(Observer));
}

void TBaseDataSource::OnImageCacheEvent(int State, void* Data)
{
    TCachedImageStatus status;
    switch (State) {
    case evDownloadStarted:
        status = cisDownloading;
        break;
    case evDownloadReady:
        status = cisReady;
        break;
    case evDownloadFailed:
        status = cisError;
        break;
    default:
        return;
    }
    // Runs on the image cache's thread: only build the notification and queue it.
    const auto* entry = static_cast<const TItemPicture*>(Data);
    PostCarrier(evDownloadStatus, new TDownloadNotification(entry->ImageType(), entry->ID(), status));
}

void TBaseDataSource::RequestImage(TContentItem* Item)
{
    // Without pictures nothing is cued, so no play waits for one.
    if (!FPictures)
        return;
    if (Item->CachedAvatarStatus() == cisNone) {
        Item->SetCachedAvatarStatus(cisCued);
        Item->SetAvatarExtension(QStringLiteral(".jpg"));
        FPictures->Add(
            Item->ID(), Item->GetFieldValue(QStringLiteral("avatar")), citAvatar, QStringLiteral(".jpg"));
    }
    const QString url = Item->GetFieldValue(QStringLiteral("attachment"));
    if (!url.isEmpty() && Item->CachedAttachmentStatus() == cisNone) {
        Item->SetCachedAttachmentStatus(cisCued);
        const int dot = url.lastIndexOf(QLatin1Char('.'));
        const QString extension = QLatin1Char('.') + (dot >= 0 ? url.mid(dot + 1) : QString());
        Item->SetAttachmentExtension(extension);
        FPictures->Add(Item->ID(), url, citAttachment, extension);
    }
}

void TBaseDataSource::RemoveRequestImage(TContentItem* Item)
{
    if (FPictures)
        FPictures->Delete(Item->ID());
}

namespace {

bool WriteLines(const QString& FileName, const QStringList& Lines)
{
    QByteArray bytes;
    for (const QString& line : Lines) {
        bytes += line.toLocal8Bit();
        bytes += "\r\n";
    }
    QFile file(FileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool TBaseDataSource::SaveToTextFile(const QString& FileName) const
{
    QStringList lines;
    for (const TContentItem* item : FItems) {
        lines << item->GetFieldValue(QStringLiteral("screenname")) + QStringLiteral(", ")
                + item->GetFieldValue(QStringLiteral("name"));
        lines << item->GetFieldValue(QStringLiteral("text"));
        lines << QString();
    }
    return WriteLines(FileName, lines);
}

bool TBaseDataSource::SaveToCSVFile(const QString& FileName) const
{
    QStringList lines { CsvLine({ QStringLiteral("Screen Name"), QStringLiteral("Name"),
        QStringLiteral("Text"), QStringLiteral("Location") }) };
    for (const TContentItem* item : FItems) {
        lines << CsvLine({ item->GetFieldValue(QStringLiteral("screenname")),
            item->GetFieldValue(QStringLiteral("name")), item->GetFieldValue(QStringLiteral("text")),
            item->GetFieldValue(QStringLiteral("location")) });
    }
    return WriteLines(FileName, lines);
}

void TBaseDataSource::SetStyle(int Value)
{
    const IItemPlayout* playout = FServices ? FServices->Playout : nullptr;
    if (Value < 0 || !playout || Value >= playout->SceneCount() || Value == FConfig.Style)
        return;
    FConfig.Style = Value;
    SyncEvent(evSourceSetupChanged, nullptr);
}

// Next item, choosers and autoplay.

void TBaseDataSource::SetNextItem(TContentItem* Value)
{
    // Whoever cues (operator, autoplay, GPI, the control API, a restart), in a source that requires
    // approval nothing unapproved is cued or announced as next: the cue moves on to an approved one.
    if (Value && FConfig.RequireApproval && Value->Approval() == apPending)
        Value = CandidateAfter(Value);
    if (Value && !Value->IsImageReady() && !Value->IsAttachmentReady()) {
        if (FPictures)
            FPictures->Expedite(Value->ID(), 0);
    }
    if (FNextItem && FNextItem->Status() == csCued)
        FNextItem->SetStatus(csIdle);
    FNextItem = Value;
    if (FNextItem)
        FNextItem->SetStatus(csCued);
}

quint32 TBaseDataSource::ReplayThreshold() const
{
    return FTickSource() - quint32(FConfig.AvoidReplayTime) * 1000u;
}

bool TBaseDataSource::IsCandidate(const TContentItem* Item) const
{
    if (Item->Floated() || Item->Approval() == apRejected)
        return false;
    if (FConfig.RequireApproval && Item->Approval() == apPending)
        return false;
    if (FConfig.FitPolicy != fpAirAnyway && Item->Fit() && Item->Fit()->Overflows())
        return false;
    return std::find(FRefused.begin(), FRefused.end(), Item) == FRefused.end();
}

TContentItem* TBaseDataSource::FirstUnplayedItem()
{
    std::lock_guard guard(FLock);
    for (TContentItem* item : FItems)
        if (item->PlayCount() == 0 && IsCandidate(item))
            return item;
    return nullptr;
}

TContentItem* TBaseDataSource::GetRandomItem()
{
    std::lock_guard guard(FLock);
    const quint32 threshold = ReplayThreshold();
    QList<TContentItem*> all, notRecent;
    for (TContentItem* item : FItems) {
        if (!IsCandidate(item))
            continue;
        all << item;
        if (item->LastPlayedTicks() < threshold)
            notRecent << item;
    }
    const QList<TContentItem*>& pool = notRecent.isEmpty() ? all : notRecent;
    if (pool.isEmpty())
        return nullptr;
    std::uniform_int_distribution<qsizetype> pick(0, pool.size() - 1);
    return pool[pick(RandomGenerator())];
}

TContentItem* TBaseDataSource::GetLowestPlayCount()
{
    std::lock_guard guard(FLock);
    const quint32 threshold = ReplayThreshold();
    TContentItem* best = nullptr;
    TContentItem* oldest = nullptr;
    for (TContentItem* item : FItems) {
        if (!IsCandidate(item))
            continue;
        const bool notRecent = item->LastPlayedTicks() < threshold;
        if (notRecent && (!best || item->PlayCount() < best->PlayCount())) {
            best = item;
            if (item->PlayCount() == 0)
                break;
        }
        if (!oldest || item->LastPlayedTicks() < oldest->LastPlayedTicks())
            oldest = item;
    }
    return best ? best : oldest;
}

void TBaseDataSource::NextSequentialItem()
{
    if (IndexOf(FLastOnAirItem) >= 0)
        SetNextItem(CandidateAfter(FLastOnAirItem));
    else if (Count() > 0)
        // Nothing aired yet: the first candidate from the top.
        SetNextItem(IsCandidate(First()) ? First() : CandidateAfter(First()));
}

TContentItem* TBaseDataSource::CandidateAfter(const TContentItem* Item) const
{
    const int k = IndexOf(Item);
    const int count = Count();
    for (int step = 1; step < count; ++step) {
        TContentItem* candidate = FItems[(k + step) % count];
        if (IsCandidate(candidate))
            return candidate;
    }
    return nullptr;
}

void TBaseDataSource::ChooseNextItem()
{
    if (FConfig.UnplayedFirst && FConfig.Order != poSequential)
        SetNextItem(FirstUnplayedItem());
    else
        SetNextItem(nullptr);
    if (!FNextItem) {
        switch (FConfig.Order) {
        case poSequential:
            NextSequentialItem();
            break;
        case poRandom:
            SetNextItem(GetRandomItem());
            break;
        case poLowestPlaycount:
            SetNextItem(GetLowestPlayCount());
            break;
        }
    }
    ASyncEvent(evRefreshView, nullptr);
    ASyncEvent(evNextItemChanged, nullptr);
}

void TBaseDataSource::MoveToNextItem()
{
    if (FNextItem) {
        if (TContentItem* following = Next(FNextItem))
            SetNextItem(following);
    }
    ASyncEvent(evRefreshView, nullptr);
    ASyncEvent(evNextItemChanged, nullptr);
}

void TBaseDataSource::NotifyItemChanged(const TContentItem* Item)
{
    auto* carrier = new TContentItem;
    carrier->SetID(Item->ID());
    PostCarrier(evItemStatusChanged, carrier);
}

int TBaseDataSource::AutoPlayIntervalMs() const
{
    return int(std::lround(double(FConfig.AutoPlayTime) * 1000.0));
}

void TBaseDataSource::UpdateAutoPlayTimer()
{
    // Setting the interval restarts a running timer; an unchanged time must not postpone a step.
    if (FAutoPlayTimer->interval() != AutoPlayIntervalMs())
        FAutoPlayTimer->setInterval(AutoPlayIntervalMs());
}

void TBaseDataSource::SetAutoPlay(bool Value)
{
    // A repeated or bouncing "on" leaves the running timer alone, so the next item still comes on time.
    if (Value && FAutoPlay && FAutoPlayTimer->isActive())
        return;
    FAutoPlay = Value;
    UpdateAutoPlayTimer();
    if (Value) {
        FAutoPlayTimer->start();
    } else {
        FAutoPlayTimer->stop();
        FPictureWaitTimer->stop();
    }
    ASyncEvent(evAutoPlayChanged, nullptr);
}

void TBaseDataSource::OnAutoPlayTimer()
{
    // The step is queued behind whatever the main thread has already been asked to do.
    TEventSync::Instance().PostMessageCallback(FMsgID, AsData(mkAutoPlayStep), nullptr, nullptr);
}

void TBaseDataSource::RunAutoPlayStep()
{
    // A step still waiting for pictures stands for this one too.
    if (FPictureWaitTimer->isActive())
        return;
    if (ItemScene() && PicturesPending(FNextItem)) {
        // Waiting here would hold the main thread, and with it the engine's clock and the window.
        if (FPictures)
            FPictures->Expedite(FNextItem->ID(), 0);
        FPictureWaitTimer->start();
        return;
    }
    FinishAutoPlayStep();
}

void TBaseDataSource::FinishAutoPlayStep()
{
    FPictureWaitTimer->stop();
    PlayNextItem(TTake { TTakeKind::AutoPlay }, false);
    ChooseNextItem();
}

bool TBaseDataSource::PicturesPending(const TContentItem* Item) const
{
    if (!Item)
        return false;
    // The cache drops requests without an address and announces every other one's end.
    const auto pending = [Item](TCachedImageStatus Status, const char* Field) {
        return (Status == cisCued || Status == cisDownloading)
            && !Item->GetFieldValue(QLatin1String(Field)).isEmpty();
    };
    return pending(Item->CachedAvatarStatus(), "avatar")
        || pending(Item->CachedAttachmentStatus(), "attachment");
}

void TBaseDataSource::NoteDownloadStatus(const TDownloadNotification& Notification)
{
    TContentItem* item = ByID(Notification.ID());
    if (!item)
        return;
    if (Notification.ImageType() == citAvatar)
        item->SetCachedAvatarStatus(Notification.Status());
    else
        item->SetCachedAttachmentStatus(Notification.Status());
}

void TBaseDataSource::UnfloatAll()
{
    std::lock_guard guard(FLock);
    for (TContentItem* item : FItems)
        item->SetFloated(false);
}
