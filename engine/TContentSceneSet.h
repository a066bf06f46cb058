#pragma once
#include "engine/api/gvEngineApi.h"
#include "foundation/TmkList.h"

#include <vector>

class TContentItem;
class TEngineLink;

// One slot of a scene group's ring: its own copies of the group's member scenes, tagged with the
// set's number, showing one item (not owned).
class TContentSceneSet {
public:
    TContentSceneSet(TEngineLink* Link, const gvPtr<IgvSceneGroup>& SceneGroup, int Tag);

    // Writes the first item's fields into every member copy (objects F + "1").
    void SetScenesObjects(const TmkList<TContentItem>& Items);
    // Empties the set; an item still up next or on air goes back to idle.
    void Reset();

    bool IsOnair() const { return FOnairCount > 0; }
    int Count() const { return int(FScenes.size()); }
    // nullptr at or beyond Count.
    gvPtr<IgvScene> GetScene(int Index) const;
    TContentItem* Item() const { return FItem; }
    void SetItem(TContentItem* Value) { FItem = Value; }
    int OnairCount() const { return FOnairCount; }
    void SetOnairCount(int Value) { FOnairCount = Value; }

private:
    TEngineLink* FLink;
    std::vector<gvPtr<IgvScene>> FScenes;
    int FOnairCount = 0;
    TContentItem* FItem = nullptr;
    bool FIsFirstSetObj = true;
};
