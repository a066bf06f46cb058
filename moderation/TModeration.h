#pragma once
#include "content/TItemGates.h"
#include "moderation/IModerationStore.h"
#include "moderation/TApprovalStore.h"
#include "moderation/TAsRunLog.h"
#include "moderation/TAuthorList.h"
#include <functional>

#include <QHash>

class TContentScene;
struct TFilterSettings;
class TgsHost;
struct TOnAirRecord;

// The moderation of the program: the blocked and trusted authors, the approval of items in sources
// that require it, the check of every take against both, and the as-run log of what aired and of
// every decision. The executable makes the one instance once the host is up and frees it before
// the host goes (what is on air then goes off air in the log); it is a gate of the host's item
// gates meanwhile. Main thread only.
class TModeration : public IItemGate {
public:
    // Loads the author lists and the decisions, joins the host's gates and playback events.
    explicit TModeration(TgsHost& Host);
    ~TModeration() override;
    TModeration(const TModeration&) = delete;
    TModeration& operator=(const TModeration&) = delete;

    TAuthorList& Authors() { return FAuthors; }
    const TAuthorList& Authors() const { return FAuthors; }
    TApprovalStore& Approvals() { return FApprovals; }
    TAsRunLog& AsRun() { return FAsRun; }
    // What a mixer downstream says about a scene at the moment it goes on air ("on OBS program"),
    // added to the as-run log's "on air" line; empty words add nothing. Unset: nothing is asked.
    using TAirWitness = std::function<QString(const QString& SceneName)>;
    void SetAirWitness(TAirWitness Witness) { FAirWitness = std::move(Witness); }

    // The store this seat's decisions and as-run entries go to beyond its own files (a show's team
    // store); nullptr, the default, keeps them in the files only. Store must outlive its use here.
    void SetStore(IModerationStore* Store) { FStore = Store; }
    // Applies a decision made at another seat as a local one would be, without passing it on.
    void Apply(const TModerationDecision& Decision);
    // The global filters changed at this seat: passed on to the store.
    void ShareFilters(const TFilterSettings& Settings);
    // Who decided about Item at another seat, when the last decision about it or its author came
    // from one: "blocked by @seat-2, 20:14"; empty otherwise.
    QString DecisionNote(const TContentItem& Item) const;

    // The name of this seat, which its operator's decisions carry ("operator seat-2").
    void SetSeatName(const QString& Name) { FSeatName = Name; }
    // Who decides at this seat's own windows: "operator" with the seat's name.
    QString OperatorWords() const;

    // The decisions about Item of Source: kept by its ID, logged in the as-run log with who made
    // them (DecidedBy; empty: this seat's operator), and shown by the rundown. Approving a rejected
    // item restores it.
    void Approve(TBaseDataSource& Source, TContentItem& Item, const QString& DecidedBy = {});
    void Reject(TBaseDataSource& Source, TContentItem& Item, const QString& DecidedBy = {});
    // Blocks Author (from Item of Source when given) and applies the block everywhere. False when
    // the author was blocked already.
    bool BlockAuthor(const TAuthor& Author, TBaseDataSource* Source = nullptr,
        const TContentItem* Item = nullptr, const QString& DecidedBy = {});
    // Trusts Author: their items skip approval, those waiting now are approved. False when the
    // author was trusted already.
    bool TrustAuthor(const TAuthor& Author, TBaseDataSource* Source = nullptr,
        const TContentItem* Item = nullptr, const QString& DecidedBy = {});
    // Takes Author off a list; false when it did not hold them.
    bool UnlistAuthor(TAuthorList::TKind Kind, const TAuthor& Author);
    // Every data source and playlist loses the items of blocked authors; an item on air or waiting
    // in a scene group is floated instead, so nothing chooses it again.
    void ApplyBlocks();
    // Approves the waiting items of trusted authors in every data source.
    void ApplyTrust();
    // A post a filter had dropped was put into Source by the operator: logged in the as-run log.
    void NoteReleased(TBaseDataSource& Source, const TContentItem& Item, const QString& DecidedBy = {});

    // IItemGate: posts of blocked authors stay out; a new item of a source that requires approval
    // arrives pending unless its author is trusted or the operator decided about it before; only
    // the operator may take an item that is not approved, and no one an item of a blocked author.
    QString RefuseArrival(TBaseDataSource& Source, const TContentItem& Item) override;
    void Admit(TBaseDataSource& Source, TContentItem& Item) override;
    QString RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take) override;
    // An item loaded from a list's file gets the decision made about it before.
    void Restore(TBaseDataSource& Source, TContentItem& Item) override;
    // Source's "Require approval" was switched: on, each item nobody decided about (and not by a
    // trusted author) waits for approval, one on air stays there; off, those items are free again,
    // as they would be after a restart.
    void ApprovalRequired(TBaseDataSource& Source);

    // The as-run entry of an event about Item of Source.
    static TAsRunEntry Entry(const QString& Event, const TBaseDataSource* Source, const TContentItem* Item);
    // The as-run entry of Record going on or off air in Scene.
    static TAsRunEntry AirEntry(const QString& Event, const TContentScene& Scene, const TOnAirRecord& Record);

private:
    // Writes Entry to the as-run file, and to the store when the decision was this seat's.
    void Record(const TAsRunEntry& Entry, bool Share = true);
    // Hands a decision of this seat, made by Who, to the store.
    void Share(const QString& Kind, const QString& Network, const QString& Subject, const QString& Value,
        const QString& Who);
    // DecidedBy, or this seat's operator when it is empty.
    QString Decider(const QString& DecidedBy) const;
    // Sets the approval of every item with ID in every source, as the operator's decision does.
    void ApplyApproval(const QString& ID, TApproval Approval);
    void SetApproval(TBaseDataSource& Source, TContentItem& Item, TApproval Approval);
    void ApplyDecision(const TModerationDecision& Decision);
    // The global filters, or a release of a dropped post, decided at another seat.
    void ApplyFilters(const QString& Xml);
    void ApplyRelease(const QString& ID);
    void Decide(TBaseDataSource& Source, TContentItem& Item, TApproval Approval, const QString& Event,
        const QString& DecidedBy);
    // Adds Author to a list and logs it as Event; false when the list held it already.
    bool ListAuthor(TAuthorList::TKind Kind, const TAuthor& Author, TBaseDataSource* Source,
        const TContentItem* Item, const QString& Event, const QString& DecidedBy);
    // Whether Item of Source is on air or waits in a scene group.
    bool OnAir(const TBaseDataSource& Source, const TContentItem& Item) const;
    void OnPlaybackEvent(int State, void* Data);
    void OnGatesEvent(int State, void* Data);
    template <class F> void ForEachSource(F&& Visit);

    TgsHost& FHost;
    TAuthorList FAuthors;
    TApprovalStore FApprovals;
    TAsRunLog FAsRun;
    IModerationStore* FStore = nullptr;
    QString FSeatName;
    // While a decision of another seat is applied: nothing of it goes back to the store.
    bool FApplying = false;
    // By decision key: who at another seat decided last, and when.
    QHash<QString, QString> FNotes;
    TAirWitness FAirWitness;
};
