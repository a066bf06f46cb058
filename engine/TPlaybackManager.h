#pragma once
#include "engine/TSceneList.h"
#include "foundation/TmkList.h"

#include <QImage>

#include <functional>
#include <memory>

class TBaseDataSource;
class TContentItem;
class TContentScene;
class TEngineLink;

// The one place where content items go on air. Main thread only; engine errors reach the caller.
class TPlaybackManager {
public:
    explicit TPlaybackManager(TEngineLink* Link);
    ~TPlaybackManager();

    // Counts the play of every item (play count, last-played tick, auto-float) and plays them
    // into Scene: a change when the scene is on air, else in.
    void PlayContentItems(
        const TmkList<TContentItem>& Items, TContentScene* Scene, TBaseDataSource* DataSource);
    // Plays the out range or animation; a scene with neither leaves the air at once.
    void AnimateOut(TContentScene* Scene);
    // Renders the items into a separate copy of Scene at the end of its in range; a null image
    // for no items.
    QImage GetPreview(const TmkList<TContentItem>& Items, TContentScene* Scene, int Width, int Height);
    // Drops every reference the scenes hold to Item, which is about to be freed.
    void ForgetItem(const TContentItem* Item);
    // Drops what DataSource installed on the scenes (it is about to be freed).
    void ForgetDataSource(const TBaseDataSource* DataSource);

    TSceneList* SceneList() const { return FSceneList.get(); }
    // Replaces the tick counter that stamps plays (tests make the stamps exact with it).
    void SetTickSource(std::function<quint32()> Source) { FTickSource = std::move(Source); }

private:
    void PlayIn(const TmkList<TContentItem>& Items, TContentScene* Scene);
    void PlayChange(const TmkList<TContentItem>& Items, TContentScene* Scene);

    TEngineLink* FLink;
    std::unique_ptr<TSceneList> FSceneList;
    std::function<quint32()> FTickSource;
};
