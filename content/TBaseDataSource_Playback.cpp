// Playing items into the source's scene: by hand, by autoplay and for scene groups.
#include "content/TBaseDataSource.h"

#include "content/IItemPictures.h"
#include "content/TContentItem.h"
#include "content/gsEvents.h"

namespace {

IItemPlayout* PlayoutOf(const TContentServices* Services)
{
    return Services ? Services->Playout : nullptr;
}

} // namespace

IItemScene* TBaseDataSource::ItemScene() const
{
    // At shutdown the playout goes first, and with it every scene.
    const IItemPlayout* playout = PlayoutOf(FServices);
    return playout ? playout->SceneAt(FConfig.Style) : nullptr;
}

void TBaseDataSource::ForgetItem(const TContentItem* Item)
{
    // Items still go when the sources go at shutdown, after the playout.
    if (IItemPlayout* playout = PlayoutOf(FServices))
        playout->ForgetItem(Item);
}

void TBaseDataSource::PlayItems(
    IItemScene* Scene, const TmkList<TContentItem>& Items, bool WaitForPictures, const TTake& Take)
{
    TContentItem* first = Items.front();
    if (WaitForPictures && FPictures && (!first->IsImageReady() || !first->IsAttachmentReady()))
        FPictures->Expedite(first->ID(), PictureWaitMs);
    // A scene comes only from the playout, so it is there.
    PlayoutOf(FServices)->PlayItems(Items, Scene, this, Take);
    if (!Scene->IsGroup()) {
        if (FLastOnAirItem && FLastOnAirItem->Status() == csOnAir)
            FLastOnAirItem->SetStatus(csIdle);
        first->SetStatus(csOnAir);
    }
    FLastOnAirItem = first;
}

TContentItem* TBaseDataSource::TakeableItem(TContentItem* Item, const TTake& Take)
{
    TItemGates* gates = FServices ? FServices->ItemGates : nullptr;
    FRefused.clear();
    while (Item && gates && !gates->RefuseTake(*this, *Item, Take).isEmpty()) {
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
    TItemGates* gates = FServices ? FServices->ItemGates : nullptr;
    TmkList<TContentItem> takeable;
    for (TContentItem* item : Items)
        if (!gates || gates->RefuseTake(*this, *item, Take).isEmpty())
            takeable.push_back(item);
    if (takeable.empty() && !Items.empty())
        return false;
    return PlayCheckedItems(takeable, Take);
}

bool TBaseDataSource::PlayCheckedItems(const TmkList<TContentItem>& Items, const TTake& Take)
{
    IItemScene* scene = ItemScene();
    if (!scene || Items.empty())
        return true;
    if (scene->IsGroup()) {
        if (scene->IsOnline()) {
            // The running group takes the item when it asks for its next one.
            SetNextItem(Items.front());
            NotifyItemChanged(Items.front());
            return false;
        }
        scene->SetItemCallbacks(
            this, [this](IItemScene* Sender) { return OnSceneShowEvent(Sender); },
            [this](IItemScene* Sender, TContentItem* Item) { OnSceneFinishEvent(Sender, Item); });
        PlayItems(scene, Items, true, Take);
        return false;
    }
    PlayItems(scene, Items, true, Take);
    return true;
}

bool TBaseDataSource::PlayNextItem(const TTake& Take, bool WaitForPictures)
{
    IItemScene* scene = ItemScene();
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
    IItemScene* scene = ItemScene();
    if (!scene)
        return;
    if (FLastOnAirItem && FLastOnAirItem->Status() == csOnAir) {
        FLastOnAirItem->SetStatus(csIdle);
        NotifyItemChanged(FLastOnAirItem);
    }
    FLastOnAirItem = nullptr;
    PlayoutOf(FServices)->AnimateSceneOut(scene);
}

void TBaseDataSource::Stop()
{
    if (IItemScene* scene = ItemScene())
        scene->ClearItemCallbacks();
}

void TBaseDataSource::TakeOut()
{
    SetAutoPlay(false);
    Stop();
    AnimateOut();
}

bool TBaseDataSource::OnSceneShowEvent(IItemScene*)
{
    const bool played = PlayNextItem(TTake { TTakeKind::AutoPlay });
    ChooseNextItem();
    return played;
}

void TBaseDataSource::OnSceneFinishEvent(IItemScene* Sender, TContentItem* Item)
{
    if (!Item)
        return;
    Item->SetStatus(csIdle);
    NotifyItemChanged(Item);
    if (FConfig.AnimateOut && Sender && Sender->IsGroup() && Sender->SceneSetsInGroup() == 0)
        AnimateOut();
}

void TBaseDataSource::SceneLeft(const IItemScene* Scene)
{
    if (Scene != ItemScene() || !FLastOnAirItem || FLastOnAirItem->Status() != csOnAir)
        return;
    FLastOnAirItem->SetStatus(csIdle);
    NotifyItemChanged(FLastOnAirItem);
}
