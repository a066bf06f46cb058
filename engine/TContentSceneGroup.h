#pragma once
#include "engine/TContentScene.h"
#include "engine/TContentSceneSet.h"

#include <array>
#include <memory>

// Drives a crawl or roll group with a ring of eight scene sets: when a set's first scene comes on
// air the group asks its owner for the next item and appends the next set; when a set's last scene
// has left, its item is reported finished. Main thread only.
class TContentSceneGroup : public TContentScene {
public:
    static constexpr int SetCount = 8;

    TContentSceneGroup(TEngineLink* Link, gvPtr<IgvScene> Scene, gvPtr<IgvMetadata> MetaData);
    ~TContentSceneGroup() override;

    // Fills the current set with the first item; previews are ignored.
    void SetSceneItems(const TmkList<TContentItem>& Items, bool CopyAtoB, bool Preview) override;
    void OnStart() override;
    void OnStop() override;
    void ForgetItem(const TContentItem* Item) override;
    // Appends the set's scenes to the run and marks its item up next; nullptr does nothing.
    void AddSet(TContentSceneSet* SceneSet);

    int SceneSetsInGroup() const { return FSceneSetsInGroup; }
    bool IsPlaying() const { return FIsPlaying; }
    TContentSceneSet* SceneSet(int Index) const { return FSceneSets[size_t(Index)].get(); }

private:
    void OnSceneEvent(const gvPtr<IgvScene>& Member, int State);

    bool FIsPlaying = false;
    gvPtr<IgvSceneGroup> FSceneGroup;
    std::array<std::unique_ptr<TContentSceneSet>, SetCount> FSceneSets;
    TContentSceneSet* FCurrentSceneSet = nullptr;
    int FSceneSetsInGroup = 0;
    TgvSinkBinding FSceneSink;
};
