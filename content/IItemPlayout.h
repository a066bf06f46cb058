#pragma once
#include "content/TItemGates.h"
#include "foundation/TmkList.h"

#include <functional>

class IItemScene;
class TBaseDataSource;
class TContentItem;

using TSceneShowEvent = std::function<bool(IItemScene* Sender)>;
using TSceneFinishEvent = std::function<void(IItemScene* Sender, TContentItem* Item)>;

// A scene that items are played into, as a data source sees it: a single scene shows what is
// played into it; a scene group asks its source for items itself through the callbacks.
class IItemScene {
public:
    virtual bool IsGroup() const = 0;
    // Whether the scene runs on the engine now.
    virtual bool IsOnline() const = 0;
    // How many of a group's scene sets show an item now; 0 for a single scene.
    virtual int SceneSetsInGroup() const = 0;
    // The callbacks a group asks for items with; Owner identifies who installed them.
    virtual void SetItemCallbacks(
        const void* Owner, TSceneShowEvent OnShowNextItem, TSceneFinishEvent OnFinishItem)
        = 0;
    // Removes the callbacks when Owner installed them; nullptr removes them whoever did.
    virtual void ClearItemCallbacks(const void* Owner = nullptr) = 0;

protected:
    ~IItemScene() = default;
};

// The playout of items into their scenes, as the data sources use it. Main thread only.
class IItemPlayout {
public:
    // The scenes a source's Style picks from.
    virtual int SceneCount() const = 0;
    // nullptr when Index names no scene.
    virtual IItemScene* SceneAt(int Index) const = 0;
    // Puts Items on air in Scene for DataSource.
    virtual void PlayItems(
        const TmkList<TContentItem>& Items, IItemScene* Scene, TBaseDataSource* DataSource, const TTake& Take)
        = 0;
    // Plays the scene's out range.
    virtual void AnimateSceneOut(IItemScene* Scene) = 0;
    // Drops every reference to Item (it is about to be freed).
    virtual void ForgetItem(const TContentItem* Item) = 0;
    // Drops every reference to DataSource (it is about to be freed).
    virtual void ForgetDataSource(const TBaseDataSource* DataSource) = 0;

protected:
    ~IItemPlayout() = default;
};
