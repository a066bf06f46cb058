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
#include "moderation/TFilterSettings.h"
#include "moderation/TModerationFilters.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

QString AuthorText(const TContentItem& Item)
{
    const QString handle = Item.GetFieldValue(fnScreenName);
    return handle.isEmpty() ? Item.GetFieldValue(fnName) : handle;
}

} // namespace

TModeration::TModeration(TgsHost& Host)
    : FHost(Host)
    , FAuthors(Host.SaveStatus())
    , FApprovals(Host.SaveStatus())
    , FAsRun(Host.SaveStatus())
{
    FAuthors.Load();
    FApprovals.Load();
    FHost.ItemGates()->Add(this);
    FHost.ItemGates()->EventLinks()->Add(TEventLink::Of<&TModeration::OnGatesEvent>(this));
    if (TPlaybackManager* playback = FHost.PlaybackManager())
        playback->EventLinks()->Add(TEventLink::Of<&TModeration::OnPlaybackEvent>(this));
}

TModeration::~TModeration()
{
    if (TPlaybackManager* playback = FHost.PlaybackManager()) {
        playback->EventLinks()->Remove(TEventLink::Of<&TModeration::OnPlaybackEvent>(this));
        // The program's output ends with it: what is on air now goes off air.
        for (int i = 0; i < playback->SceneList()->Count(); ++i) {
            const TContentScene* scene = playback->SceneList()->Scenes(i);
            if (const TOnAirRecord* record = playback->OnAir(scene)) {
                TAsRunEntry entry = AirEntry(QStringLiteral("off air"), *scene, *record);
                entry.Detail = QStringLiteral("the program closed");
                Record(entry);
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

void TModeration::Record(const TAsRunEntry& Entry, bool Share)
{
    FAsRun.Append(Entry);
    if (Share && FStore)
        FStore->KeepAsRun(Entry);
}

QString TModeration::OperatorWords() const
{
    return FSeatName.isEmpty() ? QStringLiteral("operator") : QStringLiteral("operator ") + FSeatName;
}

QString TModeration::Decider(const QString& DecidedBy) const
{
    return DecidedBy.isEmpty() ? OperatorWords() : DecidedBy;
}

void TModeration::Share(const QString& Kind, const QString& Network, const QString& Subject,
    const QString& Value, const QString& Who)
{
    if (!FStore || FApplying)
        return;
    TModerationDecision decision;
    decision.Kind = Kind;
    decision.Network = Network;
    decision.Subject = Subject;
    decision.Value = Value;
    decision.Who = Who;
    FNotes.remove(decision.Key());
    FStore->Keep(decision);
}

void TModeration::Decide(TBaseDataSource& Source, TContentItem& Item, TApproval Approval,
    const QString& Event, const QString& DecidedBy)
{
    FApprovals.Record(Item.ID(), Approval);
    TAsRunEntry entry = Entry(Event, &Source, &Item);
    entry.TakenBy = Decider(DecidedBy);
    Record(entry);
    Share(Event, Item.GetFieldValue(fnSource), Item.ID(), Item.GetFieldValue(fnText), entry.TakenBy);
    // The decision is about the post: its copies in other sources and playlists read the same, now
    // as after a restart.
    const QString id = Item.ID();
    ForEachSource([&](TBaseDataSource& Holder) {
        TContentItem* copy = &Holder == &Source ? &Item : Holder.ByID(id);
        if (copy && (copy == &Item || copy->Approval() != Approval))
            SetApproval(Holder, *copy, Approval);
    });
}

void TModeration::SetApproval(TBaseDataSource& Source, TContentItem& Item, TApproval Approval)
{
    Item.SetApproval(Approval);
    Source.NotifyItemChanged(&Item);
    // A source that had nothing to cue may have something now; one that cued this item, not.
    if (Approval == apApproved && !Source.NextItem())
        Source.ChooseNextItem();
    else if (Approval != apApproved && Source.NextItem() == &Item && !Source.IsCandidate(&Item))
        Source.ChooseNextItem();
}

void TModeration::Approve(TBaseDataSource& Source, TContentItem& Item, const QString& DecidedBy)
{
    Decide(Source, Item, apApproved, QStringLiteral("approve"), DecidedBy);
}

void TModeration::Reject(TBaseDataSource& Source, TContentItem& Item, const QString& DecidedBy)
{
    Decide(Source, Item, apRejected, QStringLiteral("reject"), DecidedBy);
}

bool TModeration::ListAuthor(TAuthorList::TKind Kind, const TAuthor& Author, TBaseDataSource* Source,
    const TContentItem* Item, const QString& Event, const QString& DecidedBy)
{
    if (!FAuthors.Add(Kind, Author))
        return false;
    TAsRunEntry entry = Entry(Event, Source, Item);
    entry.Detail = Author.Text();
    entry.TakenBy = Decider(DecidedBy);
    Record(entry);
    Share(Event, Author.Network, Author.Handle, Author.Text(), entry.TakenBy);
    Log(QStringLiteral("Moderation: %1 %2").arg(Event, Author.Text()));
    return true;
}

bool TModeration::BlockAuthor(
    const TAuthor& Author, TBaseDataSource* Source, const TContentItem* Item, const QString& DecidedBy)
{
    if (!ListAuthor(TAuthorList::akBlocked, Author, Source, Item, QStringLiteral("block"), DecidedBy))
        return false;
    ApplyBlocks();
    return true;
}

bool TModeration::TrustAuthor(
    const TAuthor& Author, TBaseDataSource* Source, const TContentItem* Item, const QString& DecidedBy)
{
    if (!ListAuthor(TAuthorList::akTrusted, Author, Source, Item, QStringLiteral("trust"), DecidedBy))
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

bool TModeration::UnlistAuthor(TAuthorList::TKind Kind, const TAuthor& Author)
{
    if (!FAuthors.Remove(Kind, Author))
        return false;
    const QString event
        = Kind == TAuthorList::akBlocked ? QStringLiteral("unblock") : QStringLiteral("untrust");
    TAsRunEntry entry = Entry(event, nullptr, nullptr);
    entry.Detail = Author.Text();
    entry.TakenBy = OperatorWords();
    Record(entry);
    Share(event, Author.Network, Author.Handle, Author.Text(), entry.TakenBy);
    Log(QStringLiteral("Moderation: %1 %2").arg(event, Author.Text()));
    return true;
}

void TModeration::NoteReleased(TBaseDataSource& Source, const TContentItem& Item, const QString& DecidedBy)
{
    TAsRunEntry entry = Entry(QStringLiteral("release"), &Source, &Item);
    entry.TakenBy = Decider(DecidedBy);
    Record(entry);
    Share(QStringLiteral("release"), Item.GetFieldValue(fnSource), Item.ID(), Item.GetFieldValue(fnText),
        entry.TakenBy);
}

void TModeration::ApplyApproval(const QString& ID, TApproval Approval)
{
    FApprovals.Record(ID, Approval);
    ForEachSource([&](TBaseDataSource& Source) {
        for (int i = 0; i < Source.Count(); ++i) {
            TContentItem* item = Source.ByIndex(i);
            if (item->ID().compare(ID, Qt::CaseInsensitive) == 0 && item->Approval() != Approval)
                SetApproval(Source, *item, Approval);
        }
    });
}

void TModeration::Apply(const TModerationDecision& Decision)
{
    const bool was = std::exchange(FApplying, true);
    ApplyDecision(Decision);
    FApplying = was;
}

void TModeration::ApplyDecision(const TModerationDecision& Decision)
{
    const TAuthor author { Decision.Network, Decision.Subject };
    bool changed = true;
    if (Decision.Kind == QLatin1String("block"))
        changed = FAuthors.Add(TAuthorList::akBlocked, author);
    else if (Decision.Kind == QLatin1String("unblock"))
        changed = FAuthors.Remove(TAuthorList::akBlocked, author);
    else if (Decision.Kind == QLatin1String("trust"))
        changed = FAuthors.Add(TAuthorList::akTrusted, author);
    else if (Decision.Kind == QLatin1String("untrust"))
        changed = FAuthors.Remove(TAuthorList::akTrusted, author);
    else if (Decision.Kind == QLatin1String("approve"))
        ApplyApproval(Decision.Subject, apApproved);
    else if (Decision.Kind == QLatin1String("reject"))
        ApplyApproval(Decision.Subject, apRejected);
    else if (Decision.Kind == QLatin1String("filters"))
        ApplyFilters(Decision.Value);
    else if (Decision.Kind == QLatin1String("release"))
        ApplyRelease(Decision.Subject);
    else {
        Log(QStringLiteral("Moderation: a decision \"%1\" from @%2 is not known here, left alone")
                .arg(Decision.Kind, Decision.Seat));
        return;
    }
    const QString past
        = Decision.Kind + (Decision.Kind.endsWith(u'e') ? QStringLiteral("d") : QStringLiteral("ed"));
    const QString note
        = QStringLiteral("%1 by @%2, %3")
              .arg(past, Decision.Seat, Decision.Time.toLocalTime().toString(QStringLiteral("HH:mm")));
    FNotes.insert(Decision.Key(), note);
    TAsRunEntry entry = Entry(Decision.Kind, nullptr, nullptr);
    entry.Time = Decision.Time;
    const bool filters = Decision.Kind == QLatin1String("filters");
    entry.ItemID = Decision.IsAboutAuthor() || filters ? QString() : Decision.Subject;
    entry.Author = Decision.IsAboutAuthor() ? Decision.Subject : QString();
    entry.Text = Decision.IsAboutAuthor() || filters ? QString() : Decision.Value;
    entry.TakenBy = QStringLiteral("@") + Decision.Seat;
    entry.Detail = Decision.IsAboutAuthor() ? Decision.Value : note;
    // The deciding seat shares its own entry; this one is this seat's record only.
    Record(entry, false);
    if (!changed)
        return;
    if (Decision.Kind == QLatin1String("block"))
        ApplyBlocks();
    else if (Decision.Kind == QLatin1String("trust"))
        ApplyTrust();
}

void TModeration::ShareFilters(const TFilterSettings& Settings)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("filters"));
    Settings.Write(writer);
    writer.writeEndElement();
    Share(QStringLiteral("filters"), QString(), QStringLiteral("global"), xml, OperatorWords());
}

void TModeration::ApplyFilters(const QString& Xml)
{
    TModerationFilters* filters = ModerationFilters();
    QXmlStreamReader reader(Xml);
    if (!filters || !reader.readNextStartElement())
        return;
    TFilterSettings settings;
    settings.Read(reader);
    filters->Filter().SetGlobal(settings);
    QString error;
    filters->Save(error);
}

void TModeration::ApplyRelease(const QString& ID)
{
    TModerationFilters* filters = ModerationFilters();
    TDataSourceManager* sources = FHost.DataSourceManager();
    if (!filters || !sources)
        return;
    // A source here that dropped the post gets it now; the others let it pass when it comes.
    const bool was = std::exchange(FApplying, true);
    for (int i = 0; i < sources->Count(); ++i)
        if (!filters->Release(sources->Item(i)->GUID(), ID))
            filters->Filter().Release(sources->Item(i)->GUID(), ID);
    FApplying = was;
    QString error;
    filters->Save(error);
}

QString TModeration::DecisionNote(const TContentItem& Item) const
{
    if (FNotes.isEmpty())
        return QString();
    const TAuthor author = TAuthor::Of(Item);
    const QString block = QStringLiteral("block");
    for (const QString& key : { TModerationDecision::KeyOf(block, author.Network, author.Handle),
             TModerationDecision::KeyOf(block, QString(), author.Handle),
             TModerationDecision::KeyOf(QStringLiteral("approve"), QString(), Item.ID()) }) {
        const auto note = FNotes.constFind(key);
        if (note != FNotes.constEnd())
            return *note;
    }
    return QString();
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
    if (State == evItemOnAir) {
        entry.Detail = notice.Record->Note;
        const QString witness = FAirWitness ? FAirWitness(entry.Scene) : QString();
        if (!witness.isEmpty())
            entry.Detail = entry.Detail.isEmpty() ? witness : entry.Detail + QStringLiteral("; ") + witness;
    }
    Record(entry);
}

void TModeration::OnGatesEvent(int State, void* Data)
{
    if (State != evTakeRefused)
        return;
    const auto& refusal = *static_cast<const TTakeRefusal*>(Data);
    TAsRunEntry entry = Entry(QStringLiteral("refuse"), refusal.Source, refusal.Item);
    entry.TakenBy = refusal.Take.Text();
    entry.Detail = refusal.Reason;
    Record(entry);
}
