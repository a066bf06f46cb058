#include "engine/TFitService.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"

#include <QHash>

namespace {

TFitService* GFitService = nullptr;

// The fields a scene draws as text, as TContentScene writes them.
std::vector<std::pair<QString, QString>> TextsOf(const TContentItem& Item)
{
    std::vector<std::pair<QString, QString>> texts;
    for (int f = 0; f < Item.FieldCount(); ++f) {
        QString field, value;
        TFieldType type;
        Item.GetFieldByIndex(f, field, value, type);
        if (type == ftText || type == ftNumber)
            texts.emplace_back(field, value);
    }
    return texts;
}

} // namespace

// Tells the service about the events of one source.
class TFitService::TSourceWatch {
public:
    TSourceWatch(TFitService* Service, TBaseDataSource* Source)
        : FService(Service)
        , FSource(Source)
    {
        FSource->EventLinks()->Add(TEventLink::Of<&TSourceWatch::OnEvent>(this));
    }
    ~TSourceWatch() { FSource->EventLinks()->Remove(TEventLink::Of<&TSourceWatch::OnEvent>(this)); }
    TSourceWatch(const TSourceWatch&) = delete;
    TSourceWatch& operator=(const TSourceWatch&) = delete;

    void OnEvent(int State, void*)
    {
        // A change of status may come with changed texts (an edit); a scan finds what changed.
        if (State == evItemAdded || State == evEndUpdate || State == evItemStatusChanged
            || State == evSourceSetupChanged)
            FService->Recheck(*FSource);
    }

private:
    TFitService* FService;
    TBaseDataSource* FSource;
};

TFitService* TFitService::Instance()
{
    return GFitService;
}

TFitService::TFitService(
    TItemGates& Gates, TEngineLink* Link, TDataSourceManager* Sources, TPlaylistManager* Playlists)
    : FGates(Gates)
    , FSources(Sources)
    , FPlaylists(Playlists)
    , FMeasure(Link ? Link->TextMeasure() : nullptr)
    , FChecker(std::make_unique<TFitChecker>(FMeasure))
{
    FSubmitTimer.setSingleShot(true);
    FSubmitTimer.setInterval(0);
    QObject::connect(&FSubmitTimer, &QTimer::timeout, [this] { SubmitDirty(); });
    FChecker->SetOnAnswers([this](std::vector<TFitAnswer>& Answers) { OnAnswers(Answers); });
    FGates.Add(this);
    if (TDataSourceManager* sources = FSources) {
        sources->EventLinks()->Add(TEventLink::Of<&TFitService::OnManagerEvent>(this));
        for (int i = 0; i < sources->Count(); ++i)
            Watch(sources->Item(i));
    }
    if (TPlaylistManager* playlists = FPlaylists) {
        playlists->EventLinks()->Add(TEventLink::Of<&TFitService::OnManagerEvent>(this));
        for (int i = 0; i < playlists->Count(); ++i)
            Watch(playlists->Item(i));
    }
    GFitService = this;
}

TFitService::~TFitService()
{
    GFitService = nullptr;
    FChecker.reset();
    if (TPlaylistManager* playlists = FPlaylists)
        playlists->EventLinks()->Remove(TEventLink::Of<&TFitService::OnManagerEvent>(this));
    if (TDataSourceManager* sources = FSources)
        sources->EventLinks()->Remove(TEventLink::Of<&TFitService::OnManagerEvent>(this));
    FWatches.clear();
    FGates.Remove(this);
}

void TFitService::OnManagerEvent(int State, void* Data)
{
    // The managers announce their own source types.
    if (State == evDataSourceAdded)
        Watch(static_cast<TLiveDataSource*>(Data));
    else if (State == evPlaylistAdded)
        Watch(static_cast<TPlaylist*>(Data));
    else if (State == evDataSourceDeleted)
        Unwatch(static_cast<TLiveDataSource*>(Data));
    else if (State == evPlaylistDeleted)
        Unwatch(static_cast<TPlaylist*>(Data));
}

void TFitService::Watch(TBaseDataSource* Source)
{
    if (!Source || FWatches.count(Source))
        return;
    FWatches.emplace(Source, std::make_unique<TSourceWatch>(this, Source));
    Recheck(*Source);
}

void TFitService::Unwatch(TBaseDataSource* Source)
{
    FWatches.erase(Source);
    FDirty.erase(Source);
}

void TFitService::Recheck(TBaseDataSource& Source)
{
    FDirty.insert(&Source);
    FSubmitTimer.start();
}

TFitService::TTargets TFitService::TargetsOf(const TBaseDataSource& Source) const
{
    TTargets targets;
    const TContentScene* scene = Source.Scene();
    if (!FMeasure || !scene || !scene->Scene())
        return targets;
    if (!scene->IsGroup()) {
        targets.Scenes.append(scene->SceneName());
        // The B objects repeat the A objects' design for the change.
        targets.ObjectSuffix = QStringLiteral("1A");
        return targets;
    }
    // A group draws its items in copies of its member scenes.
    targets.ObjectSuffix = QStringLiteral("1");
    if (const gvPtr<IgvSceneGroup> group = scene->Scene()->QueryGroup())
        for (int i = 0; i < group->GetMemberCount(); ++i) {
            gvPtr<IgvScene> member;
            if (group->GetMember(i, member))
                targets.Scenes.append(member->GetName());
        }
    return targets;
}

TFitJob TFitService::MakeJob(const TBaseDataSource& Source, const TTargets& Targets,
    std::vector<std::pair<QString, QString>> Texts) const
{
    TFitJob job;
    job.Owner = &Source;
    job.Texts = std::move(Texts);
    job.Scenes = Targets.Scenes;
    job.ObjectSuffix = Targets.ObjectSuffix;
    job.RemoveMissingGlyphs = Source.Config().GlyphPolicy == gpRemoveAtTake;
    size_t key = qHashMulti(0, job.Scenes, job.ObjectSuffix, job.RemoveMissingGlyphs);
    for (const auto& [field, text] : job.Texts)
        key = qHashMulti(key, field, text);
    // 0 means "no check under way".
    job.Key = key ? quint64(key) : 1;
    return job;
}

bool TFitService::IsCurrent(const TBaseDataSource& Source, const TContentItem& Item) const
{
    return Item.Fit() && Item.Fit()->Key == MakeJob(Source, TargetsOf(Source), TextsOf(Item)).Key;
}

TFitJob TFitService::JobFor(const TBaseDataSource& Source, const QString& Field, const QString& Text) const
{
    return MakeJob(Source, TargetsOf(Source), { { Field, Text } });
}

void TFitService::KeepCueOnCandidate(TBaseDataSource& Source)
{
    // Only a cue the fit policy passes over moves: the operator may cue what no choice would pick.
    const TContentItem* next = Source.NextItem();
    if (next && next->Fit() && next->Fit()->Overflows() && Source.Config().FitPolicy != fpAirAnyway)
        Source.ChooseNextItem();
}

void TFitService::SubmitDirty()
{
    std::vector<TFitJob> jobs;
    for (TBaseDataSource* source : FDirty) {
        if (!FWatches.count(source))
            continue;
        // A changed policy may pass over the cued item.
        KeepCueOnCandidate(*source);
        const TTargets targets = TargetsOf(*source);
        for (int i = 0; i < source->Count(); ++i) {
            TContentItem* item = source->ByIndex(i);
            TFitJob job = MakeJob(*source, targets, TextsOf(*item));
            if ((item->Fit() && item->Fit()->Key == job.Key) || item->FitPending() == job.Key)
                continue;
            item->SetFitPending(job.Key);
            job.ItemID = item->ID();
            jobs.push_back(std::move(job));
        }
    }
    FDirty.clear();
    FChecker->Submit(std::move(jobs));
}

void TFitService::OnAnswers(std::vector<TFitAnswer>& Answers)
{
    std::set<TBaseDataSource*> answered;
    for (TFitAnswer& answer : Answers) {
        auto* source = const_cast<TBaseDataSource*>(static_cast<const TBaseDataSource*>(answer.Owner));
        if (!FWatches.count(source))
            continue;
        TContentItem* item = source->ByID(answer.ItemID);
        // An answer to an earlier state of the item is dropped; the later one is on its way.
        if (!item || item->FitPending() != answer.Fit->Key)
            continue;
        item->SetFit(std::move(answer.Fit));
        item->SetFitPending(0);
        answered.insert(source);
    }
    for (TBaseDataSource* source : answered) {
        KeepCueOnCandidate(*source);
        source->SyncEvent(evFitChecked, nullptr);
    }
}

QString TFitService::RefuseArrival(TBaseDataSource&, const TContentItem&)
{
    return QString();
}

QString TFitService::RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take)
{
    return FitRefusal(Source, Item, Take);
}

QString TFitService::FitRefusal(const TBaseDataSource& Source, const TContentItem& Item, const TTake& Take)
{
    const std::shared_ptr<const TItemFit>& fit = Item.Fit();
    if (!fit || !fit->Overflows())
        return QString();
    const TFitPolicy policy = Source.Config().FitPolicy;
    const bool automatic = Take.Kind == TTakeKind::AutoPlay || Take.Kind == TTakeKind::GPI;
    // A remote take cannot be asked as the operator is: it airs what does not fit only when forced.
    const bool unforcedRemote = Take.Kind == TTakeKind::ControlAPI && !Take.Forced;
    if (policy == fpRefuse || (policy == fpSkipAutomatic && automatic) || unforcedRemote)
        return QStringLiteral("it does not fit: ") + fit->OverflowProblems().join(QStringLiteral("; "));
    return QString();
}
