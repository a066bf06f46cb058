#include "engine/TContentSceneGroup.h"

#include "content/TContentItem.h"

TContentSceneGroup::TContentSceneGroup(TEngineLink* Link, gvPtr<IgvScene> Scene, gvPtr<IgvMetadata> MetaData)
    : TContentScene(Link, std::move(Scene), std::move(MetaData))
{
    FSceneGroup = FScene->QueryGroup();
    if (FSceneGroup) {
        FSceneGroup->SetGroupOption(gvGroupRunOnce);
        const int kind = FSceneGroup->GetGroupKind();
        if (kind == gvGroupCrawl)
            FSceneName = FScene->GetName() + QStringLiteral(" (Crawl)");
        else if (kind == gvGroupRoll)
            FSceneName = FScene->GetName() + QStringLiteral(" (Roll)");
    }
    FIsGroup = true;
    FSceneSink = TgvSinkBinding(FScene, DIID_IgvSceneEvents, [this](int DispID, const QVariantList& A) {
        if (DispID == DISPID_gvStateChange && A.size() >= 2)
            OnSceneEvent(A[0].value<gvPtr<IgvScene>>(), A[1].toInt());
    });
    for (int i = 0; i < SetCount; ++i)
        FSceneSets[size_t(i)] = std::make_unique<TContentSceneSet>(Link, FSceneGroup, i);
    if (FSceneGroup)
        FSceneGroup->ClearRun();
    FCurrentSceneSet = FSceneSets[0].get();
}

TContentSceneGroup::~TContentSceneGroup()
{
    FSceneSink = TgvSinkBinding();
}

void TContentSceneGroup::SetSceneItems(const TmkList<TContentItem>& Items, bool, bool Preview)
{
    if (!Items.empty() && !Preview)
        FCurrentSceneSet->SetScenesObjects(Items);
}

void TContentSceneGroup::AddSet(TContentSceneSet* SceneSet)
{
    if (!SceneSet)
        return;
    for (int i = 0; i < SceneSet->Count(); ++i)
        FSceneGroup->AppendScene(SceneSet->GetScene(i));
    if (SceneSet->Item())
        SceneSet->Item()->SetStatus(csUpNext);
    ++FSceneSetsInGroup;
}

void TContentSceneGroup::OnStart()
{
    if (FIsPlaying)
        return;
    FSceneGroup->ClearRun();
    FCurrentSceneSet = FSceneSets[0].get();
    FCurrentSceneSet->Reset();
    if (FOnShowNextItem && FOnShowNextItem(this)) {
        AddSet(FCurrentSceneSet);
        FSceneGroup->StartRun();
    }
    FIsPlaying = true;
}

void TContentSceneGroup::OnStop()
{
    FIsPlaying = false;
    for (auto& set : FSceneSets)
        set->Reset();
    FSceneSetsInGroup = 0;
}

void TContentSceneGroup::ForgetItem(const TContentItem* Item)
{
    for (auto& set : FSceneSets)
        if (set->Item() == Item)
            set->SetItem(nullptr);
}

void TContentSceneGroup::OnSceneEvent(const gvPtr<IgvScene>& Member, int State)
{
    if (!Member)
        return;
    const int tag = Member->GetTag();
    if (tag < 0 || tag >= SetCount)
        return;
    TContentSceneSet* set = FSceneSets[size_t(tag)].get();
    if (State == gvMemberStateOnAir) {
        if (!set->IsOnair() && FOnShowNextItem && FIsPlaying) {
            FCurrentSceneSet = FSceneSets[size_t((tag + 1) % SetCount)].get();
            FCurrentSceneSet->Reset();
            if (FOnShowNextItem(this))
                AddSet(FCurrentSceneSet);
            if (set->Item())
                set->Item()->SetStatus(csOnAir);
        }
        set->SetOnairCount(set->OnairCount() + 1);
    } else if (State == gvMemberStateOffAir) {
        set->SetOnairCount(qMax(0, set->OnairCount() - 1));
        if (!set->IsOnair()) {
            FSceneSetsInGroup = qMax(0, FSceneSetsInGroup - 1);
            if (FOnFinishItem)
                FOnFinishItem(this, set->Item());
        }
    }
}
