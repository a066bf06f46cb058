/*
 * Has the engine link fill one list with the marked scenes and deletes them at the end; without a
 * link the list stays empty.
 */
#include "engine/TSceneList.h"

#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"

TSceneList::TSceneList(TEngineLink* Link)
    : FLink(Link)
{
    RetrieveSceneList();
}

TSceneList::~TSceneList()
{
    for (TContentScene* scene : FItems)
        delete scene;
}

void TSceneList::RetrieveSceneList()
{
    if (FLink)
        FLink->PopulateSceneList(&FItems, QStringLiteral("gvTallis"));
}

TContentScene* TSceneList::Scenes(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[Index] : nullptr;
}
