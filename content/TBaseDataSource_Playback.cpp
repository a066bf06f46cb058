// Playing items into the source's scene: by hand, by autoplay and for scene groups.
#include "content/TBaseDataSource.h"

#include "app/TgsHost.h"
#include "app/gsEvents.h"
#include "content/TContentItem.h"
#include "engine/TContentScene.h"
#include "engine/TContentSceneGroup.h"
#include "engine/TPlaybackManager.h"
#include "feeds/TImageCache.h"

TContentScene* TBaseDataSource::Scene() const
{
    // At shutdown the playback manager goes first, and with it every scene.
    const TPlaybackManager* playback = gsHost()->PlaybackManager();
    return playback ? playback->SceneList()->Scenes(FConfig.Style) : nullptr;
}

void TBaseDataSource::ForgetItem(const TContentItem* Item)
{
    // Items still go when the sources go at shutdown, after the playback manager.
    if (TPlaybackManager* playback = gsHost()->PlaybackManager())
        playback->ForgetItem(Item);
}

void TBaseDataSource::PlayItems(
    TContentScene* Scene, const TmkList<TContentItem>& Items, bool WaitForPictures)
{
    TContentItem* first = Items.front();
    if (WaitForPictures && (!first->IsImageReady() || !first->IsAttachmentReady()))
        FImageCache->Expedite(first->ID(), PictureWaitMs);
    gsHost()->PlaybackManager()->PlayContentItems(Items, Scene, this);
    if (!Scene->IsGroup()) {
        if (FLastOnAirItem && FLastOnAirItem->Status() == csOnAir)
            FLastOnAirItem->SetStatus(csIdle);
        first->SetStatus(csOnAir);
    }
    FLastOnAirItem = first;
}

bool TBaseDataSource::PlayItem(const TmkList<TContentItem>& Items)
{
    TContentScene* scene = Scene();
    if (!scene || Items.empty())
        return true;
    if (scene->IsGroup()) {
        if (scene->Scene()->IsOnline()) {
            // The running group takes the item when it asks for its next one.
            SetNextItem(Items.front());
            NotifyItemChanged(Items.front());
            return false;
        }
        scene->SetItemCallbacks(
            this, [this](TContentScene* Sender) { return OnSceneShowEvent(Sender); },
            [this](TContentScene* Sender, TContentItem* Item) { OnSceneFinishEvent(Sender, Item); });
        PlayItems(scene, Items, true);
        return false;
    }
    PlayItems(scene, Items, true);
    return true;
}

bool TBaseDataSource::PlayNextItem(bool WaitForPictures)
{
    TContentScene* scene = Scene();
    if (!scene)
        return false;
    bool result = false;
    if (FNextItem) {
        PlayItems(scene, TmkList<TContentItem> { FNextItem }, WaitForPictures);
        result = true;
    } else if (FConfig.AnimateOut && !scene->IsGroup()) {
        AnimateOut();
    }
    ASyncEvent(evRefreshView, nullptr);
    return result;
}

bool TBaseDataSource::PlayAndCueNext(TContentItem* Item)
{
    if (!Item || !PlayItem(TmkList<TContentItem> { Item }))
        return false;
    TContentItem* next = Next(Item);
    if (!next)
        next = First();
    while (next && next->Floated())
        next = Next(next);
    SetNextItem(next);
    return true;
}

void TBaseDataSource::AnimateOut()
{
    TContentScene* scene = Scene();
    if (!scene)
        return;
    if (FLastOnAirItem && FLastOnAirItem->Status() == csOnAir) {
        FLastOnAirItem->SetStatus(csIdle);
        NotifyItemChanged(FLastOnAirItem);
    }
    FLastOnAirItem = nullptr;
    gsHost()->PlaybackManager()->AnimateOut(scene);
}

void TBaseDataSource::Stop()
{
    if (TContentScene* scene = Scene())
        scene->ClearItemCallbacks();
}

void TBaseDataSource::TakeOut()
{
    SetAutoPlay(false);
    Stop();
    AnimateOut();
}

bool TBaseDataSource::OnSceneShowEvent(TContentScene*)
{
    const bool played = PlayNextItem();
    ChooseNextItem();
    return played;
}

void TBaseDataSource::OnSceneFinishEvent(TContentScene* Sender, TContentItem* Item)
{
    if (!Item)
        return;
    Item->SetStatus(csIdle);
    NotifyItemChanged(Item);
    auto* group = dynamic_cast<TContentSceneGroup*>(Sender);
    if (FConfig.AnimateOut && group && group->SceneSetsInGroup() == 0)
        AnimateOut();
}

void TBaseDataSource::SceneLeft(TContentScene* Scene)
{
    if (Scene != this->Scene() || !FLastOnAirItem || FLastOnAirItem->Status() != csOnAir)
        return;
    FLastOnAirItem->SetStatus(csIdle);
    NotifyItemChanged(FLastOnAirItem);
}
