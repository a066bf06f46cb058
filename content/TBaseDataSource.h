#pragma once
#include "content/DataSourceInterfaces.h"
#include "content/IItemPlayout.h"
#include "content/ISourceObserver.h"
#include "content/TContentServices.h"
#include "content/TDataSourceConfig.h"
#include "content/TItemGates.h"
#include "foundation/TEventLinks.h"
#include "foundation/TFastStringList.h"
#include "foundation/TmkList.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class TContentItem;
class TContentScene;
class TXMLUnicode;

// The ordered, ID-indexed item list behind a rundown: the common base of live data sources
// and playlists. It owns its items. Item changes may come from any thread; listeners on its
// event links always run on the main thread. The lock is re-entrant and is held while
// evItemAdded, evItemMoved and evItemRemoved are delivered, so main-thread listeners of those
// must not wait for it.
class TBaseDataSource : public TNonRefCountedObject<IDataSource> {
public:
    // Services are those of the manager the source belongs to; nullptr (a source outside the
    // program's managers) has no configuration defaults, admits and airs every item, asks for no
    // picture and has no scene.
    explicit TBaseDataSource(const TContentServices* Services);
    ~TBaseDataSource() override;
    // The longest a play waits for the pictures of its item before it goes on air without them.
    static constexpr int PictureWaitMs = 1000;

    TBaseDataSource(const TBaseDataSource&) = delete;
    TBaseDataSource& operator=(const TBaseDataSource&) = delete;

    // IDataSource; references are not counted.
    void Lock() override { FLock.lock(); }
    void Unlock() override { FLock.unlock(); }
    // Frees every item, whatever its status (items on air too).
    void ClearItems() override;
    void BeginUpdate() override;
    // Adds Item or merges it into the item with the same ID (letter case ignored); takes ownership.
    void Add(TContentItem* Item) override;
    // Adds like Add, then moves the kept item to Index (last when Index is past the end; left
    // where Add put it when Index is negative).
    void AddAtIndex(TContentItem* Item, int Index) override;
    // Nothing when Item is not in the list or Index is out of range.
    void MoveToIndex(TContentItem* Item, int Index) override;
    bool Remove(TContentItem* Item) override;
    void EndUpdate() override;

    // Adds or merges like Add and returns the kept item; nullptr when trimming took it at once.
    TContentItem* AddItem(TContentItem* Item);
    void MoveToAfterItem(TContentItem* Item, TContentItem* AfterItem);
    // Removes the first idle item; does nothing when no item is idle.
    void RemoveOldest();

    int Count() const { return FItems.Count(); }
    int IndexOf(const TContentItem* Item) const { return FItems.IndexOf(Item); }
    // nullptr when absent or out of range.
    TContentItem* ByID(const QString& ID);
    TContentItem* ByIndex(int Index) const;
    // The items that wait for the operator's or a moderator's decision.
    int PendingCount() const;
    TContentItem* First() const { return FItems.SafeFirst(); }
    TContentItem* Next(const TContentItem* Item) const;
    TContentItem* Prev(const TContentItem* Item) const;

    // Delivers an event to this source's links on the main thread, waiting (Sync) or not.
    void SyncEvent(int State, void* Data);
    void ASyncEvent(int State, void* Data);

    void RequestImage(TContentItem* Item);
    void RemoveRequestImage(TContentItem* Item);

    // Exports; false when the file cannot be written.
    bool SaveToTextFile(const QString& FileName) const;
    bool SaveToCSVFile(const QString& FileName) const;

    // Next item, last on-air item, choosers and autoplay.
    TContentItem* NextItem() const { return FNextItem; }
    void SetNextItem(TContentItem* Value);
    TContentItem* LastOnAirItem() const { return FLastOnAirItem; }
    void SetLastOnAirItem(TContentItem* Value) { FLastOnAirItem = Value; }
    TContentItem* GetRandomItem();
    TContentItem* GetLowestPlayCount();
    void ChooseNextItem();
    void MoveToNextItem();
    // Whether an automatic choice may pick Item: not floated, not rejected, approved where the
    // source requires approval, and not refused by a gate in the take under way.
    bool IsCandidate(const TContentItem* Item) const;
    bool AutoPlay() const { return FAutoPlay; }
    void SetAutoPlay(bool Value);
    void UpdateAutoPlayTimer();
    int AutoPlayIntervalMs() const;
    // Clears every floated flag; a playlist also writes its file.
    virtual void UnfloatAll();

    // Playing (main thread). The source's scene is entry Style of the playout's scenes; without
    // one nothing is played. Every item is checked by the item gates immediately before it goes
    // to air; what a gate refuses does not air. Take says what takes it.
    IItemScene* ItemScene() const;
    // The same scene as the engine's scene class, for the layers above the engine, which know it
    // (every scene of the playout is one).
    template <class TScene = TContentScene> TScene* Scene() const
    {
        return static_cast<TScene*>(ItemScene());
    }
    // Plays the items the gates let air now; true when they went on air in a single scene (a group
    // only cues or starts); false also when the gates refused every item.
    bool PlayItem(const TmkList<TContentItem>& Items, const TTake& Take = TTake());
    // Plays the next item, or when a gate refuses it the next candidate in turn; false when there
    // was none (then animates out if so configured). WaitForPictures: first wait (up to 1 s,
    // blocking) for pictures still downloading.
    bool PlayNextItem(const TTake& Take, bool WaitForPictures = true);
    // The operator's Play (and a GPI play): plays Item and, when it went on air, cues the first
    // candidate after it (wrapping once to the front). A refused item airs nothing when the
    // operator took it or the take named it; other takes move on to the next candidate as
    // autoplay does.
    bool PlayAndCueNext(TContentItem* Item, const TTake& Take = TTake());
    // Takes the last on-air item off and plays the scene's out range.
    void AnimateOut();
    // Stops a running scene group from asking this source for items.
    void Stop();
    // The operator's "Animate Out": autoplay off, Stop, AnimateOut.
    void TakeOut();
    // A scene group asks for its next item; true when one was played into it.
    bool OnSceneShowEvent(IItemScene* Sender);
    // An item of a scene group left the air.
    void OnSceneFinishEvent(IItemScene* Sender, TContentItem* Item);
    // Scene no longer shows this source's item (another source played into it, or it left the
    // air): the last on-air item turns idle. It stays the last on-air item for sequential order.
    void SceneLeft(const IItemScene* Scene);
    // Posts evItemStatusChanged with a copy that carries only Item's ID.
    void NotifyItemChanged(const TContentItem* Item);

    QUuid GUID() const { return FGUID; }
    void SetGUID(const QUuid& Value) { FGUID = Value; }
    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    TDataSourceConfig& Config() { return FConfig; }
    const TDataSourceConfig& Config() const { return FConfig; }
    TEventLinks* EventLinks() { return &FEventLinks; }
    // Observer gets the source's notifications, typed, until it is removed; adding it twice
    // changes nothing.
    void AddObserver(ISourceObserver* Observer);
    void RemoveObserver(ISourceObserver* Observer);
    const TContentServices* Services() const { return FServices; }
    void* Form() const { return FForm; }
    void SetForm(void* Value) { FForm = Value; }
    void SetDockPanel(void* Value) { FDockPanel = Value; }
    int Style() const { return FConfig.Style; }
    // Stored only when Value names a scene of the playout.
    void SetStyle(int Value);

    virtual bool SupportsMaxItems() const { return false; }
    virtual void SetAutoRefresh(bool Value) { FConfig.AutoRefresh = Value; }
    virtual bool IsPlaylist() const { return false; }
    virtual void ClearAllItems() = 0;
    virtual void RefreshData() { }
    virtual bool LoadFromXML(TXMLUnicode& Xml) = 0;
    virtual void SaveToXML(TXMLUnicode& Xml) = 0;

    // Replaces the tick counter the choosers read (tests make replay windows exact with it).
    void SetTickSource(std::function<quint32()> Source) { FTickSource = std::move(Source); }

protected:
    // The replay threshold: items played at or after it count as recently played.
    quint32 ReplayThreshold() const;
    TContentItem* FirstUnplayedItem();
    void NextSequentialItem();
    // The first candidate after Item in list order, wrapping to the front (Item itself not);
    // nullptr when there is none.
    TContentItem* CandidateAfter(const TContentItem* Item) const;

private:
    void* OnMessageCallback(void* Data1, void* Data2, void* Data3);
    void OnImageCacheEvent(int State, void* Data);
    void OnAutoPlayTimer();
    void RunAutoPlayStep();
    // The second half of an autoplay step: play the next item, then choose the one after it.
    void FinishAutoPlayStep();
    // True while the image cache is still fetching a picture that Item names.
    bool PicturesPending(const TContentItem* Item) const;
    // Keeps the item's picture states current (main thread), rundown or not.
    void NoteDownloadStatus(const class TDownloadNotification& Notification);
    // evItemStatusChanged and evDownloadStatus carry a heap object that the source owns until every listener
    // has seen it, and frees also when it goes before the main thread delivers them.
    void PostCarrier(int State, void* Data);
    void FreeCarrier(void* Data);
    void PlayItems(
        IItemScene* Scene, const TmkList<TContentItem>& Items, bool WaitForPictures, const TTake& Take);
    // PlayItem for items the gates have let air.
    bool PlayCheckedItems(const TmkList<TContentItem>& Items, const TTake& Take);
    // Item when the gates let it air by Take; an automatic take moves on past refused items to the
    // next candidate of the source's order. nullptr when none may air.
    TContentItem* TakeableItem(TContentItem* Item, const TTake& Take);
    // Tells the playback side that Item is about to be freed.
    void ForgetItem(const TContentItem* Item);
    void MoveItem(int From, int To);

    QUuid FGUID;
    QString FName;
    TDataSourceConfig FConfig;
    void* FForm = nullptr;
    void* FDockPanel = nullptr;
    TmkList<TContentItem> FItems;
    TFastStringList<TContentItem> FItemsByID;
    std::recursive_mutex FLock;
    const TContentServices* FServices;
    bool FAutoPlay = false;
    std::unique_ptr<QTimer> FAutoPlayTimer;
    // Runs while an autoplay step waits for its item's pictures with the main thread free; the
    // step finishes when they are in or when it fires.
    std::unique_ptr<QTimer> FPictureWaitTimer;
    TEventLinks FEventLinks;
    TContentItem* FLastOnAirItem = nullptr;
    TContentItem* FNextItem = nullptr;
    // The items the gates refused in the take under way; no choice picks them meanwhile.
    std::vector<const TContentItem*> FRefused;
    int FMsgID = 0;
    std::mutex FCarrierLock;
    std::vector<std::pair<int, void*>> FCarriers;
    std::function<quint32()> FTickSource;
    // The pictures, which this source listens to from construction to destruction.
    IItemPictures* FPictures = nullptr;
};
