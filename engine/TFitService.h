#pragma once
#include "content/TItemGates.h"
#include "engine/TFitChecker.h"

#include <QTimer>

#include <map>
#include <memory>
#include <set>

class TBaseDataSource;
class TContentItem;
class TDataSourceManager;
class TEngineLink;
class TItemGates;
class TPlaylistManager;

// Keeps every item's fit check current: an item that arrives, whose texts change, or whose
// source's scene or fit policies change is checked again on the checker's thread, and the answer
// is kept on the item (a stale answer is dropped). It is a gate of the item gates: an item
// that does not fit is refused by every take when its source refuses such items, and by autoplay
// and GPI takes when its source skips them. The executable makes the one instance once the host
// is up and frees it before the host goes. Main thread only.
class TFitService : public IItemGate {
public:
    // Checks with Link's text measure (none without a link) the items of Sources and Playlists
    // (either may be nullptr), as a gate of Gates; all of them outlive the service.
    TFitService(
        TItemGates& Gates, TEngineLink* Link, TDataSourceManager* Sources, TPlaylistManager* Playlists);
    ~TFitService() override;
    TFitService(const TFitService&) = delete;
    TFitService& operator=(const TFitService&) = delete;

    // The running instance; nullptr when there is none.
    static TFitService* Instance();

    // Has the items of Source whose check is missing or stale checked soon.
    void Recheck(TBaseDataSource& Source);
    // Whether the service follows Source (a source of the managers, not yet deleted).
    bool Knows(const TBaseDataSource* Source) const
    {
        return FWatches.count(const_cast<TBaseDataSource*>(Source)) > 0;
    }
    // Whether Item of Source carries the check of its texts, scene and policies as they are now.
    bool IsCurrent(const TBaseDataSource& Source, const TContentItem& Item) const;
    // The check of Text as the field Field of an item of Source would get it, for a live view of
    // an edit: the job goes to Checker, whose answers its owner receives.
    TFitJob JobFor(const TBaseDataSource& Source, const QString& Field, const QString& Text) const;
    // The engine's measure, for another checker; empty when the engine cannot measure.
    const gvPtr<IgvTextMeasure>& Measure() const { return FMeasure; }

    // IItemGate
    QString RefuseArrival(TBaseDataSource& Source, const TContentItem& Item) override;
    QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take) override;

    // Why Item may not be taken by Take under its source's policy; empty when it may.
    static QString FitRefusal(const TBaseDataSource& Source, const TContentItem& Item, const TTake& Take);

private:
    class TSourceWatch;
    struct TTargets {
        QStringList Scenes;
        QString ObjectSuffix;
    };

    void OnManagerEvent(int State, void* Data);
    void Watch(TBaseDataSource* Source);
    void Unwatch(TBaseDataSource* Source);
    void SubmitDirty();
    void OnAnswers(std::vector<TFitAnswer>& Answers);
    TTargets TargetsOf(const TBaseDataSource& Source) const;
    // Moves the cue of Source on when its policy now passes over the cued item.
    static void KeepCueOnCandidate(TBaseDataSource& Source);
    TFitJob MakeJob(const TBaseDataSource& Source, const TTargets& Targets,
        std::vector<std::pair<QString, QString>> Texts) const;

    TItemGates& FGates;
    TDataSourceManager* FSources;
    TPlaylistManager* FPlaylists;
    gvPtr<IgvTextMeasure> FMeasure;
    std::map<TBaseDataSource*, std::unique_ptr<TSourceWatch>> FWatches;
    std::set<TBaseDataSource*> FDirty;
    QTimer FSubmitTimer;
    // Last: its thread stops before anything it reports to goes.
    std::unique_ptr<TFitChecker> FChecker;
};
