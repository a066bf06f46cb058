#include "engine/TPlaybackManager.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TItemFit.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "foundation/AppFolder.h"

TPlaybackManager::TPlaybackManager(TEngineLink* Link)
    : FLink(Link)
    , FSceneList(std::make_unique<TSceneList>(Link))
    , FTickSource(GetTickCount32)
{
    if (FLink)
        FLink->SetOnSceneOnAir(
            [this](const gvPtr<IgvScene>& Scene, bool OnAir) { OnSceneOnAir(Scene, OnAir); });
}

TPlaybackManager::~TPlaybackManager()
{
    if (FLink)
        FLink->SetOnSceneOnAir(nullptr);
}

const TOnAirRecord* TPlaybackManager::OnAir(const TContentScene* Scene) const
{
    const auto at = FOnAir.find(Scene);
    return at == FOnAir.end() ? nullptr : &at->second;
}

void TPlaybackManager::NotifyAir(int State, const TContentScene* Scene, const TOnAirRecord& Record)
{
    TAirNotice notice { Scene, &Record };
    FEventLinks.Notify(State, &notice);
}

void TPlaybackManager::NoteOnAir(
    const TContentItem& Item, TContentScene* Scene, TBaseDataSource* DataSource, const TTake& Take)
{
    const auto shown = FOnAir.find(Scene);
    if (shown != FOnAir.end())
        NotifyAir(evItemOffAir, Scene, shown->second);
    TOnAirRecord& record = FOnAir[Scene];
    // Two sources may share a scene: only the one that played last has its item on air.
    if (record.Source && record.Source != DataSource && !Scene->IsGroup())
        record.Source->SceneLeft(Scene);
    record.Source = DataSource;
    record.SourceGUID = DataSource ? DataSource->GUID() : QUuid();
    record.SourceName = DataSource ? DataSource->Name() : QString();
    record.ItemID = Item.ID();
    record.ScreenName = Item.GetFieldValue(QStringLiteral("screenname"));
    record.Author = Item.GetFieldValue(QStringLiteral("name"));
    if (record.Author.isEmpty())
        record.Author = record.ScreenName;
    record.Text = Item.GetFieldValue(QStringLiteral("text"));
    record.Note.clear();
    if (const std::shared_ptr<const TItemFit>& fit = Item.Fit(); fit && fit->RemoveMissingGlyphs) {
        record.Text = fit->AirText(QStringLiteral("text"), record.Text);
        if (const QList<char32_t> missing = fit->MissingGlyphs(); !missing.isEmpty())
            record.Note = QStringLiteral("left out without a glyph: ") + TItemFit::CodePointsText(missing);
    }
    record.Picture = Item.GetFieldValue(QStringLiteral("avatar")).isEmpty()
        ? QString()
        : Scene->ImageFile(Item, QStringLiteral("avatar"));
    record.Since = QDateTime::currentDateTimeUtc();
    record.Take = Take;
    NotifyAir(evItemOnAir, Scene, record);
    FEventLinks.Notify(evProgramChanged, Scene);
}

void TPlaybackManager::OnSceneOnAir(const gvPtr<IgvScene>& Scene, bool OnAir)
{
    for (int i = 0; i < FSceneList->Count(); ++i) {
        TContentScene* scene = FSceneList->Scenes(i);
        if (scene->Scene() != Scene)
            continue;
        if (!OnAir) {
            const auto at = FOnAir.find(scene);
            if (at != FOnAir.end()) {
                TBaseDataSource* source = at->second.Source;
                NotifyAir(evItemOffAir, scene, at->second);
                FOnAir.erase(at);
                if (source && !scene->IsGroup())
                    source->SceneLeft(scene);
            }
        }
        FEventLinks.Notify(evProgramChanged, scene);
        return;
    }
}

void TPlaybackManager::PlayContentItems(
    const TmkList<TContentItem>& Items, TContentScene* Scene, TBaseDataSource* DataSource, const TTake& Take)
{
    if (Items.empty() || !Scene || !Scene->Scene())
        return;
    const quint32 now = FTickSource();
    const bool autoFloat = DataSource && DataSource->Config().AutoFloat;
    for (TContentItem* item : Items) {
        item->SetPlayCount(item->PlayCount() + 1);
        item->SetLastPlayedTicks(now);
        if (autoFloat)
            item->SetFloated(true);
    }
    NoteOnAir(*Items.front(), Scene, DataSource, Take);
    if (Scene->Scene()->IsOnline())
        PlayChange(Items, Scene);
    else
        PlayIn(Items, Scene);
}

void TPlaybackManager::PlayIn(const TmkList<TContentItem>& Items, TContentScene* Scene)
{
    const gvPtr<IgvScene>& scene = Scene->Scene();
    if (gvPtr<IgvSceneDirector> director = scene->GetSceneDirector())
        director->SetPosition(0);
    Scene->SetSceneItems(Items, false, false);
    if (Scene->UseSceneDirector() && Scene->SceneDirector()) {
        Scene->SceneDirector()->SetPosition(Scene->InStart());
        Scene->SceneDirector()->PlayRange(Scene->InStart(), Scene->InEnd(), false);
    } else if (const gvPtr<IgvAnimController>& in = Scene->InAnimation()) {
        in->SetPosition(0);
        in->PlayRange(0, in->GetLength(), false);
    }
    scene->SetOnline(scene->GetOutput(), scene->GetLayer(), true, 0);
    Scene->OnStart();
}

void TPlaybackManager::PlayChange(const TmkList<TContentItem>& Items, TContentScene* Scene)
{
    Scene->SetSceneItems(Items, true, false);
    if (const gvPtr<IgvAnimController>& change = Scene->ChangeAnimation()) {
        change->SetPosition(0);
        change->PlayRange(0, change->GetLength(), false);
    }
}

int TPlaybackManager::SceneCount() const
{
    return FSceneList->Count();
}

IItemScene* TPlaybackManager::SceneAt(int Index) const
{
    return FSceneList->Scenes(Index);
}

void TPlaybackManager::PlayItems(
    const TmkList<TContentItem>& Items, IItemScene* Scene, TBaseDataSource* DataSource, const TTake& Take)
{
    PlayContentItems(Items, static_cast<TContentScene*>(Scene), DataSource, Take);
}

void TPlaybackManager::AnimateSceneOut(IItemScene* Scene)
{
    AnimateOut(static_cast<TContentScene*>(Scene));
}

void TPlaybackManager::AnimateOut(TContentScene* Scene)
{
    if (!Scene || !Scene->Scene() || !Scene->Scene()->IsOnline())
        return;
    if (Scene->UseSceneDirector() && Scene->SceneDirector()) {
        if (Scene->OutStart() > Scene->OutEnd())
            Scene->SceneDirector()->SetPlayMode(gvPlayModeBothWays);
        Scene->SceneDirector()->PlayRange(Scene->OutStart(), Scene->OutEnd(), false);
    } else if (const gvPtr<IgvAnimController>& out = Scene->OutAnimation()) {
        out->SetPosition(0);
        out->PlayRange(0, out->GetLength(), false);
    } else {
        Scene->Scene()->SetOffline(0);
        Scene->OnStop();
    }
}

QImage TPlaybackManager::GetPreview(
    const TmkList<TContentItem>& Items, TContentScene* Scene, int Width, int Height)
{
    if (Items.empty() || !Scene)
        return QImage();
    TContentScene copy(FLink, *Scene);
    if (!copy.Scene())
        return QImage();
    copy.SetSceneItems(Items, false, true);
    if (const gvPtr<IgvAnimController>& in = copy.InAnimation())
        in->SetPosition(in->GetLength());
    gvPtr<IgvImage> image;
    if (!copy.Scene()->RenderFrame(double(copy.InEnd()), Width, -Height, image, true, false))
        return QImage();
    return FLink->Tools().ImageToPicture(image);
}

void TPlaybackManager::ForgetItem(const TContentItem* Item)
{
    for (int i = 0; i < FSceneList->Count(); ++i)
        FSceneList->Scenes(i)->ForgetItem(Item);
}

void TPlaybackManager::ForgetDataSource(const TBaseDataSource* DataSource)
{
    for (auto& [scene, record] : FOnAir)
        if (record.Source == DataSource)
            record.Source = nullptr;
    for (int i = 0; i < FSceneList->Count(); ++i)
        FSceneList->Scenes(i)->ClearItemCallbacks(DataSource);
}
