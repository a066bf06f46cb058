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
    TContentScene* Scene, const TmkList<TContentItem>& Items, bool WaitForPictures, const TTake& Take)
{
    TContentItem* first = Items.front();
    if (WaitForPictures && (!first->IsImageReady() || !first->IsAttachmentReady()))
        FImageCache->Expedite(first->ID(), PictureWaitMs);
    gsHost()->PlaybackManager()->PlayContentItems(Items, Scene, this, Take);
    if (!Scene->IsGroup()) {
        if (FLastOnAirItem && FLastOnAirItem->Status() == csOnAir)
            FLastOnAirItem->SetStatus(csIdle);
        first->SetStatus(csOnAir);
    }
    FLastOnAirItem = first;
}

TContentItem* TBaseDataSource::TakeableItem(TContentItem* Item, const TTake& Take)
{
    TItemGates* gates = gsHost()->ItemGates();
    FRefused.clear();
    while (Item && !gates->RefuseTake(*this, *Item, Take).isEmpty()) {
        if (Take.Kind == TTakeKind::Operator || Take.NamedItem) {
            Item = nullptr;
            break;
        }
        // Each refused item is passed over once; the candidates run out.
        FRefused.push_back(Item);
        if (FConfig.Order == poSequential)
            SetNextItem(CandidateAfter(Item));
        else
            ChooseNextItem();
        Item = FNextItem;
    }
    FRefused.clear();
    return Item;
}

bool TBaseDataSource::PlayItem(const TmkList<TContentItem>& Items, const TTake& Take)
{
    TmkList<TContentItem> takeable;
    for (TContentItem* item : Items)
        if (gsHost()->ItemGates()->RefuseTake(*this, *item, Take).isEmpty())
            takeable.push_back(item);
    if (takeable.empty() && !Items.empty())
        return false;
    return PlayCheckedItems(takeable, Take);
}

bool TBaseDataSource::PlayCheckedItems(const TmkList<TContentItem>& Items, const TTake& Take)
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
        PlayItems(scene, Items, true, Take);
        return false;
    }
    PlayItems(scene, Items, true, Take);
    return true;
}

bool TBaseDataSource::PlayNextItem(const TTake& Take, bool WaitForPictures)
{
    TContentScene* scene = Scene();
    if (!scene)
        return false;
    bool result = false;
    if (TContentItem* item = TakeableItem(FNextItem, Take)) {
        PlayItems(scene, TmkList<TContentItem> { item }, WaitForPictures, Take);
        result = true;
    } else if (FConfig.AnimateOut && !scene->IsGroup()) {
        AnimateOut();
    }
    ASyncEvent(evRefreshView, nullptr);
    return result;
}

bool TBaseDataSource::PlayAndCueNext(TContentItem* Item, const TTake& Take)
{
    Item = TakeableItem(Item, Take);
    if (!Item || !PlayCheckedItems(TmkList<TContentItem> { Item }, Take))
        return false;
    TContentItem* next = Next(Item);
    if (!next)
        next = First();
    while (next && !IsCandidate(next))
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
    const bool played = PlayNextItem(TTake { TTakeKind::AutoPlay });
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
