#include "moderation/TModeration.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "foundation/TmkLogFile.h"

namespace {

TModeration* GModeration = nullptr;

QString AuthorText(const TContentItem& Item)
{
    const QString handle = Item.GetFieldValue(fnScreenName);
    return handle.isEmpty() ? Item.GetFieldValue(fnName) : handle;
}

} // namespace

TModeration* TModeration::Instance()
{
    return GModeration;
}

TModeration::TModeration(TgsHost& Host)
    : FHost(Host)
    , FAuthors(Host.SaveStatus())
{
    FAuthors.Load();
    FApprovals.Load();
    FHost.ItemGates()->Add(this);
    FHost.ItemGates()->EventLinks()->Add(TEventLink::Of<&TModeration::OnGatesEvent>(this));
    if (TPlaybackManager* playback = FHost.PlaybackManager())
        playback->EventLinks()->Add(TEventLink::Of<&TModeration::OnPlaybackEvent>(this));
    GModeration = this;
}

TModeration::~TModeration()
{
    GModeration = nullptr;
    if (TPlaybackManager* playback = FHost.PlaybackManager()) {
        playback->EventLinks()->Remove(TEventLink::Of<&TModeration::OnPlaybackEvent>(this));
        // The program's output ends with it: what is on air now goes off air.
        for (int i = 0; i < playback->SceneList()->Count(); ++i) {
            const TContentScene* scene = playback->SceneList()->Scenes(i);
            if (const TOnAirRecord* record = playback->OnAir(scene)) {
                TAsRunEntry entry = AirEntry(QStringLiteral("off air"), *scene, *record);
                entry.Detail = QStringLiteral("the program closed");
                FAsRun.Append(entry);
            }
        }
    }
    FHost.ItemGates()->EventLinks()->Remove(TEventLink::Of<&TModeration::OnGatesEvent>(this));
    FHost.ItemGates()->Remove(this);
}

TAsRunEntry TModeration::Entry(const QString& Event, const TBaseDataSource* Source, const TContentItem* Item)
{
    TAsRunEntry entry;
    entry.Time = QDateTime::currentDateTimeUtc();
    entry.Event = Event;
    if (Source) {
        entry.Source = Source->Name();
        if (const TContentScene* scene = Source->Scene())
            entry.Scene = scene->SceneName();
    }
    if (Item) {
        entry.ItemID = Item->ID();
        entry.Author = AuthorText(*Item);
        entry.Text = Item->GetFieldValue(fnText);
    }
    return entry;
}

template <class F> void TModeration::ForEachSource(F&& Visit)
{
    if (TDataSourceManager* sources = FHost.DataSourceManager())
        for (int i = 0; i < sources->Count(); ++i)
            Visit(*sources->Item(i));
    if (TPlaylistManager* playlists = FHost.PlaylistManager())
        for (int i = 0; i < playlists->Count(); ++i)
            Visit(*playlists->Item(i));
}

void TModeration::Decide(
    TBaseDataSource& Source, TContentItem& Item, TApproval Approval, const QString& Event)
{
    FApprovals.Record(Item.ID(), Approval);
    FAsRun.Append(Entry(Event, &Source, &Item));
    // The decision is about the post: its copies in other sources and playlists read the same, now
    // as after a restart.
    const QString id = Item.ID();
    ForEachSource([&](TBaseDataSource& Holder) {
        TContentItem* copy = &Holder == &Source ? &Item : Holder.ByID(id);
        if (!copy || (copy->Approval() == Approval && copy != &Item))
            return;
        copy->SetApproval(Approval);
        Holder.NotifyItemChanged(copy);
        // A source that had nothing to cue may have something now; one that cued this item, not.
        if (Approval == apApproved && !Holder.NextItem())
            Holder.ChooseNextItem();
        else if (Approval != apApproved && Holder.NextItem() == copy && !Holder.IsCandidate(copy))
            Holder.ChooseNextItem();
    });
}

void TModeration::Approve(TBaseDataSource& Source, TContentItem& Item)
{
    Decide(Source, Item, apApproved, QStringLiteral("approve"));
}

void TModeration::Reject(TBaseDataSource& Source, TContentItem& Item)
{
    Decide(Source, Item, apRejected, QStringLiteral("reject"));
}

bool TModeration::ListAuthor(TAuthorList::TKind Kind, const TAuthor& Author, TBaseDataSource* Source,
    const TContentItem* Item, const QString& Event)
{
    if (!FAuthors.Add(Kind, Author))
        return false;
    TAsRunEntry entry = Entry(Event, Source, Item);
    entry.Detail = Author.Text();
    FAsRun.Append(entry);
    Log(QStringLiteral("Moderation: %1 %2").arg(Event, Author.Text()));
    return true;
}

bool TModeration::BlockAuthor(const TAuthor& Author, TBaseDataSource* Source, const TContentItem* Item)
{
    if (!ListAuthor(TAuthorList::akBlocked, Author, Source, Item, QStringLiteral("block")))
        return false;
    ApplyBlocks();
    return true;
}

bool TModeration::TrustAuthor(const TAuthor& Author, TBaseDataSource* Source, const TContentItem* Item)
{
    if (!ListAuthor(TAuthorList::akTrusted, Author, Source, Item, QStringLiteral("trust")))
        return false;
    ApplyTrust();
    return true;
}

bool TModeration::OnAir(const TBaseDataSource& Source, const TContentItem& Item) const
{
    if (Item.Status() == csOnAir || Item.Status() == csUpNext)
        return true;
    // The item a source played last may show a cue of its own (a list of one cues it again).
    const TPlaybackManager* playback = FHost.PlaybackManager();
    const TContentScene* scene = Source.Scene();
    const TOnAirRecord* shown = playback && scene ? playback->OnAir(scene) : nullptr;
    return shown && shown->Source == &Source && Source.LastOnAirItem() == &Item;
}

void TModeration::ApplyBlocks()
{
    if (FAuthors.List(TAuthorList::akBlocked).isEmpty())
        return;
    ForEachSource([this](TBaseDataSource& Source) {
        bool removed = false;
        for (int i = Source.Count() - 1; i >= 0; --i) {
            TContentItem* item = Source.ByIndex(i);
            if (!FAuthors.IsBlocked(*item))
                continue;
            if (!OnAir(Source, *item) && Source.Remove(item)) {
                removed = true;
            } else if (!item->Floated()) {
                // On air or waiting in a scene group: it cannot go, but nothing chooses it again.
                item->SetFloated(true);
                Source.NotifyItemChanged(item);
                if (Source.NextItem() == item)
                    Source.ChooseNextItem();
            }
        }
        if (removed && !Source.NextItem())
            Source.ChooseNextItem();
        if (removed && Source.IsPlaylist())
            FHost.PlaylistManager()->ScheduleSave();
    });
}

void TModeration::ApplyTrust()
{
    ForEachSource([this](TBaseDataSource& Source) {
        for (int i = 0; i < Source.Count(); ++i) {
            TContentItem* item = Source.ByIndex(i);
            if (item->Approval() == apPending && FAuthors.IsTrusted(*item)) {
                item->SetApproval(apApproved);
                Source.NotifyItemChanged(item);
            }
        }
        if (!Source.NextItem())
            Source.ChooseNextItem();
    });
}

void TModeration::NoteReleased(TBaseDataSource& Source, const TContentItem& Item)
{
    FAsRun.Append(Entry(QStringLiteral("release"), &Source, &Item));
}

QString TModeration::RefuseArrival(TBaseDataSource&, const TContentItem& Item)
{
    if (FAuthors.IsBlocked(Item))
        return QStringLiteral("the author %1 is blocked").arg(TAuthor::Of(Item).Text());
    return QString();
}

void TModeration::Admit(TBaseDataSource& Source, TContentItem& Item)
{
    if (const std::optional<TApproval> decision = FApprovals.Decision(Item.ID()))
        Item.SetApproval(*decision);
    else if (Source.Config().RequireApproval && !FAuthors.IsTrusted(Item))
        Item.SetApproval(apPending);
}

void TModeration::Restore(TBaseDataSource&, TContentItem& Item)
{
    if (const std::optional<TApproval> decision = FApprovals.Decision(Item.ID()))
        Item.SetApproval(*decision);
}

void TModeration::ApprovalRequired(TBaseDataSource& Source)
{
    const bool required = Source.Config().RequireApproval;
    for (int i = 0; i < Source.Count(); ++i) {
        TContentItem* item = Source.ByIndex(i);
        if (FApprovals.Decision(item->ID()))
            continue;
        const TApproval approval = required && !FAuthors.IsTrusted(*item) ? apPending : apApproved;
        if (item->Approval() == approval)
            continue;
        item->SetApproval(approval);
        Source.NotifyItemChanged(item);
    }
    if (!Source.NextItem() || !Source.IsCandidate(Source.NextItem()))
        Source.ChooseNextItem();
}

QString TModeration::RefuseTake(TBaseDataSource& Source, const TContentItem& Item, const TTake& Take)
{
    if (FAuthors.IsBlocked(Item))
        return QStringLiteral("the author %1 is blocked").arg(TAuthor::Of(Item).Text());
    if (Take.Kind == TTakeKind::Operator)
        return QString();
    if (Item.Approval() == apRejected)
        return QStringLiteral("the item was rejected");
    if (Item.Approval() == apPending && Source.Config().RequireApproval)
        return QStringLiteral("the item waits for approval");
    return QString();
}

TAsRunEntry TModeration::AirEntry(
    const QString& Event, const TContentScene& Scene, const TOnAirRecord& Record)
{
    TAsRunEntry entry;
    entry.Time = QDateTime::currentDateTimeUtc();
    entry.Event = Event;
    entry.Scene = Scene.SceneName();
    entry.Source = Record.SourceName;
    entry.ItemID = Record.ItemID;
    entry.Author = Record.ScreenName.isEmpty() ? Record.Author : Record.ScreenName;
    entry.Text = Record.Text;
    entry.TakenBy = Record.Take.Text();
    return entry;
}

void TModeration::OnPlaybackEvent(int State, void* Data)
{
    if (State != evItemOnAir && State != evItemOffAir)
        return;
    const auto& notice = *static_cast<const TAirNotice*>(Data);
    TAsRunEntry entry = AirEntry(State == evItemOnAir ? QStringLiteral("on air") : QStringLiteral("off air"),
        *notice.Scene, *notice.Record);
    if (State == evItemOnAir)
        entry.Detail = notice.Record->Note;
    FAsRun.Append(entry);
}

void TModeration::OnGatesEvent(int State, void* Data)
{
    if (State != evTakeRefused)
        return;
    const auto& refusal = *static_cast<const TTakeRefusal*>(Data);
    TAsRunEntry entry = Entry(QStringLiteral("refuse"), refusal.Source, refusal.Item);
    entry.TakenBy = refusal.Take.Text();
    entry.Detail = refusal.Reason;
    FAsRun.Append(entry);
}
