#pragma once
#include "foundation/TmkList.h"

class TContentScene;
class TEngineLink;

// The content scenes of the engine's project, in project order; owned. Filled once.
class TSceneList {
public:
    explicit TSceneList(TEngineLink* Link);
    ~TSceneList();
    TSceneList(const TSceneList&) = delete;
    TSceneList& operator=(const TSceneList&) = delete;

    // Adds the project's content scenes (scenes whose metadata carries "gvTallis").
    void RetrieveSceneList();
    int Count() const { return FItems.Count(); }
    // nullptr outside 0 .. Count() - 1.
    TContentScene* Scenes(int Index) const;

private:
    TEngineLink* FLink;
    TmkList<TContentScene> FItems;
};
