#pragma once
#include "content/IItemPlayout.h"
#include "content/TItemGates.h"
#include "engine/TSceneList.h"
#include "engine/api/gvEngineApi.h"
#include "foundation/TEventLinks.h"
#include "foundation/TmkList.h"

#include <QDateTime>
#include <QImage>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

class TBaseDataSource;
class TContentItem;
class TContentScene;
class TEngineLink;

// What the program last put into a scene, as the program strip shows it: copies, so that it
// stays readable whatever happens to the item.
struct TOnAirRecord {
    // The source that played it; nullptr once that source is gone.
    TBaseDataSource* Source = nullptr;
    QUuid SourceGUID;
    QString SourceName;
    QString ItemID;
    QString Author;
    QString ScreenName;
    QString Text;
    // The cached picture file of the item's avatar; empty when it has none.
    QString Picture;
    // When this item went into the scene, and what took it there.
    QDateTime Since;
    TTake Take;
    // What the program changed in what aired (characters without a glyph it left out); empty when
    // nothing.
    QString Note;
};

// The data of evItemOnAir and evItemOffAir.
struct TAirNotice {
    const TContentScene* Scene = nullptr;
    const TOnAirRecord* Record = nullptr;
};

// The one place where content items go on air. Main thread only; engine errors reach the caller.
// It keeps what each scene shows and follows the engine's on-air events: when another source
// takes a scene, or the scene leaves the air, the source that played last is told.
// evProgramChanged (data: the TContentScene) goes to its links after every such change, after
// evItemOffAir for the item a scene showed until then and evItemOnAir for the item it shows now.
class TPlaybackManager : public IItemPlayout {
public:
    explicit TPlaybackManager(TEngineLink* Link);
    ~TPlaybackManager();

    // Counts the play of every item (play count, last-played tick, auto-float) and plays them
    // into Scene: a change when the scene is on air, else in. Take says what took them.
    void PlayContentItems(const TmkList<TContentItem>& Items, TContentScene* Scene,
        TBaseDataSource* DataSource, const TTake& Take);
    // Plays the out range or animation; a scene with neither leaves the air at once.
    void AnimateOut(TContentScene* Scene);
    // Renders the items into a separate copy of Scene at the end of its in range; a null image
    // for no items.
    QImage GetPreview(const TmkList<TContentItem>& Items, TContentScene* Scene, int Width, int Height);
    // Drops every reference the scenes hold to Item, which is about to be freed.
    void ForgetItem(const TContentItem* Item) override;
    // Drops what DataSource installed on the scenes (it is about to be freed).
    void ForgetDataSource(const TBaseDataSource* DataSource) override;

    // IItemPlayout: the scenes are those of the scene list, every one a TContentScene.
    int SceneCount() const override;
    IItemScene* SceneAt(int Index) const override;
    void PlayItems(const TmkList<TContentItem>& Items, IItemScene* Scene, TBaseDataSource* DataSource,
        const TTake& Take) override;
    void AnimateSceneOut(IItemScene* Scene) override;

    TSceneList* SceneList() const { return FSceneList.get(); }
    // What the program last played into Scene while it is on air; nullptr when nothing was
    // played into it since it last left the air.
    const TOnAirRecord* OnAir(const TContentScene* Scene) const;
    TEventLinks* EventLinks() { return &FEventLinks; }
    // Replaces the tick counter that stamps plays (tests make the stamps exact with it).
    void SetTickSource(std::function<quint32()> Source) { FTickSource = std::move(Source); }

private:
    void PlayIn(const TmkList<TContentItem>& Items, TContentScene* Scene);
    void PlayChange(const TmkList<TContentItem>& Items, TContentScene* Scene);
    void NoteOnAir(
        const TContentItem& Item, TContentScene* Scene, TBaseDataSource* DataSource, const TTake& Take);
    void NotifyAir(int State, const TContentScene* Scene, const TOnAirRecord& Record);
    void OnSceneOnAir(const gvPtr<IgvScene>& Scene, bool OnAir);

    TEngineLink* FLink;
    std::unique_ptr<TSceneList> FSceneList;
    std::function<quint32()> FTickSource;
    std::map<const TContentScene*, TOnAirRecord> FOnAir;
    TEventLinks FEventLinks;
};
