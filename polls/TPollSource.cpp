#include "polls/TPollSource.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "foundation/AppFolder.h"
#include "foundation/TXMLi.h"
#include "moderation/TModeration.h"
#include "networks/TChatSource.h"

#include <QTimer>
#include <QWidget>

#include <climits>

namespace {

const QLatin1String fnOption("option");
const QLatin1String fnVotes("votes");
const QLatin1String fnPercent("percent");
const QLatin1String fnRank("rank");
const QLatin1String fnQuestion("question");
const QLatin1String fnTotal("total");

QString OptionID(int Index)
{
    return QStringLiteral("option%1").arg(Index + 1);
}

void SetField(TContentItem& Item, const QString& Name, const QString& Value, TFieldType Type)
{
    if (TContentField* field = Item.GetField(Name))
        field->SetValue(Value);
    else
        Item.AddField(Name, Value, Type);
}

// The words of an option as the settings keep them: separated by blanks.
QStringList WordsOf(const QString& Text)
{
    return Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The program's moderation is one of the host's gates while it runs.
TModeration* HostModeration()
{
    TgsHost* host = gsHost();
    for (int i = 0; host && i < host->ItemGates()->Count(); ++i)
        if (auto* moderation = dynamic_cast<TModeration*>(host->ItemGates()->Gate(i)))
            return moderation;
    return nullptr;
}

} // namespace

TPollSource::TPollSource()
    : FUpdateTimer(std::make_unique<QTimer>())
    , FTickTimer(std::make_unique<QTimer>())
    , FCloseTimer(std::make_unique<QTimer>())
    , FContext(std::make_unique<QObject>())
{
    // A coarse timer may fire early, and updates must not come closer than the interval.
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FUpdateTimer.get(), &QTimer::timeout, FContext.get(), [this] { UpdateItems(); });
    FTickTimer->setInterval(UpdateIntervalMs);
    QObject::connect(FTickTimer.get(), &QTimer::timeout, FContext.get(), [this] {
        ApplyBlocks();
        UpdatePane();
    });
    FTickTimer->start();
    FCloseTimer->setSingleShot(true);
    QObject::connect(FCloseTimer.get(), &QTimer::timeout, FContext.get(), [this] { ClosePoll(); });
    TChatSource::AddRemovalHook(
        this, [this](TBaseDataSource& Source, const TChatEvent& Removal) { OnChatRemoval(Source, Removal); });
    SetPoll(QStringLiteral("Who wins tonight?"),
        { TPollOption { QStringLiteral("Red"), {} }, TPollOption { QStringLiteral("Blue"), {} } });
}

TPollSource::~TPollSource()
{
    TChatSource::RemoveRemovalHook(this);
    if (TgsHost* host = gsHost())
        host->ItemGates()->Remove(this);
    delete FPane;
}

void TPollSource::Init(IDataSource* DataLink)
{
    FDataLink = DataLink;
    if (TgsHost* host = gsHost())
        host->ItemGates()->Add(this);
    RebuildItems();
}

TBaseDataSource* TPollSource::Source() const
{
    return dynamic_cast<TBaseDataSource*>(FDataLink);
}

void TPollSource::SaveToXML(IXML* Xml)
{
    Xml->CreateElement(QStringLiteral("poll"));
    Xml->WriteElement(QStringLiteral("question"), FQuestion);
    Xml->WriteElement(QStringLiteral("rule"),
        FCount.Rule() == TPollCount::vrLastCounts ? QStringLiteral("last") : QStringLiteral("first"));
    Xml->WriteElement(QStringLiteral("closeafter"), qint32(FCloseAfterSeconds));
    Xml->WriteElement(QStringLiteral("options"), qint32(FOptions.size()));
    for (int i = 0; i < FOptions.size(); ++i) {
        Xml->WriteElement(OptionID(i), FOptions[i].Text);
        Xml->WriteElement(QStringLiteral("words%1").arg(i + 1), FOptions[i].Words.join(QLatin1Char(' ')));
    }
    QStringList sources;
    for (const QUuid& guid : FCounted)
        sources << guid.toString();
    Xml->WriteElement(QStringLiteral("countfrom"), sources.join(QLatin1Char(',')));
    Xml->CloseElement();
}

void TPollSource::LoadFromXML(IXML* Xml)
{
    Xml->PushBookMark();
    if (Xml->MoveTo(QStringLiteral("poll"), false)) {
        SetRule(Xml->TextByName(QStringLiteral("rule"))->AsString(QString()) == u"last"
                ? TPollCount::vrLastCounts
                : TPollCount::vrFirstCounts);
        SetCloseAfterSeconds(Xml->TextByName(QStringLiteral("closeafter"))->AsInteger(0));
        const int count = qBound(0, Xml->TextByName(QStringLiteral("options"))->AsInteger(0), MaxOptions);
        QList<TPollOption> options;
        for (int i = 0; i < count; ++i)
            options << TPollOption { Xml->TextByName(OptionID(i))->AsString(QString()),
                WordsOf(Xml->TextByName(QStringLiteral("words%1").arg(i + 1))->AsString(QString())) };
        FCounted.clear();
        const QString sources = Xml->TextByName(QStringLiteral("countfrom"))->AsString(QString());
        for (const QString& text : sources.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const QUuid guid(text); !guid.isNull())
                FCounted << guid;
        SetPoll(Xml->TextByName(QStringLiteral("question"))->AsString(FQuestion), options);
    }
    Xml->PopBookMark();
    OpenJournal();
}

QString TPollSource::JournalFile() const
{
    const TBaseDataSource* source = Source();
    return source ? ApplicationFolder() + QStringLiteral("Polls/")
            + source->GUID().toString(QUuid::WithoutBraces) + QStringLiteral(".votes")
                  : QString();
}

void TPollSource::OpenJournal()
{
    const QString file = JournalFile();
    if (file.isEmpty())
        return;
    FCount.Clear();
    TPollJournal::TState state;
    FJournal.Open(file, FCount, state);
    FOpen = state.Open;
    FClosesAt = state.ClosesAt;
    FCloseTimer->stop();
    if (FOpen && FClosesAt.isValid())
        FCloseTimer->start(
            int(qBound<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(FClosesAt), qint64(INT_MAX))));
    UpdateItems();
    UpdatePane();
}

void TPollSource::SetPoll(const QString& Question, const QList<TPollOption>& Options)
{
    QList<TPollOption> options = Options.mid(0, MaxOptions);
    const bool sameOptions = options.size() == FOptions.size()
        && std::equal(
            options.begin(), options.end(), FOptions.begin(), [](const TPollOption& A, const TPollOption& B) {
                return A.Text == B.Text && A.Words == B.Words;
            });
    FQuestion = Question;
    if (!sameOptions) {
        FOptions = options;
        // Votes for other options mean nothing for these.
        FCount.SetOptions(FOptions, [this](const QString& Text) { return FNormaliser.BaseForm(Text); });
        FOptionOfText.clear();
        FJournal.Reset();
        if (FOpen)
            FJournal.Opened(FClosesAt);
    }
    RebuildItems();
}

void TPollSource::RebuildItems()
{
    TBaseDataSource* source = Source();
    if (!source)
        return;
    source->Lock();
    source->BeginUpdate();
    for (int i = 0; i < FOptions.size(); ++i) {
        if (source->ByID(OptionID(i)))
            continue;
        auto* item = new TContentItem;
        item->SetID(OptionID(i));
        // The options are the operator's own, not a feed's posts: the gates have nothing to say.
        source->TBaseDataSource::Add(item);
    }
    for (int i = int(FOptions.size()); i < MaxOptions; ++i)
        if (TContentItem* item = source->ByID(OptionID(i)))
            source->Remove(item);
    source->EndUpdate();
    source->Unlock();
    UpdateItems();
}

void TPollSource::ClearAllItems()
{
    RebuildItems();
}

void TPollSource::UpdateItems()
{
    FChanged = false;
    FUpdateTimer->stop();
    FSinceUpdate.restart();
    TBaseDataSource* source = Source();
    if (!source)
        return;
    const std::vector<TPollStanding> standings = FCount.Standings();
    const QString total = QString::number(FCount.Total());
    TmkList<TContentItem> items;
    source->Lock();
    for (int i = 0; i < FOptions.size(); ++i) {
        TContentItem* item = source->ByID(OptionID(i));
        if (!item)
            continue;
        SetField(*item, fnOption, FOptions[i].Text, ftText);
        SetField(*item, fnVotes, QString::number(standings[size_t(i)].Votes), ftNumber);
        SetField(*item, fnPercent, QString::number(standings[size_t(i)].Percent), ftNumber);
        SetField(*item, fnRank, QString::number(standings[size_t(i)].Rank), ftNumber);
        SetField(*item, fnQuestion, FQuestion, ftText);
        SetField(*item, fnTotal, total, ftNumber);
        source->NotifyItemChanged(item);
        items.push_back(item);
    }
    source->Unlock();
    // On air, the figures change in place: no "In" again, no new take.
    TgsHost* host = gsHost();
    TPlaybackManager* playback = host ? host->PlaybackManager() : nullptr;
    TContentScene* scene = playback ? source->Scene() : nullptr;
    const TOnAirRecord* shown = scene ? playback->OnAir(scene) : nullptr;
    if (!shown || shown->Source != source || scene->IsGroup())
        return;
    scene->SetSceneItems(items, false, false);
    // A scene laid out for more options than this poll has shows none of another poll's figures.
    for (int n = int(items.size()) + 1; n <= MaxOptions; ++n)
        for (const QLatin1String& field : { fnOption, fnVotes, fnPercent, fnRank })
            for (const QLatin1Char copy : { QLatin1Char('A'), QLatin1Char('B') })
                scene->Link()->SetText(scene->Scene(), field + QString::number(n) + copy, QString());
}

bool TPollSource::ShowPoll()
{
    TBaseDataSource* source = Source();
    if (!source)
        return false;
    TmkList<TContentItem> items;
    for (int i = 0; i < FOptions.size(); ++i)
        if (TContentItem* item = source->ByID(OptionID(i)))
            items.push_back(item);
    if (items.empty() || !source->PlayItem(items, TTake { TTakeKind::Operator }))
        return false;
    UpdateItems();
    return true;
}

void TPollSource::ScheduleUpdate()
{
    if (FChanged)
        return;
    FChanged = true;
    // The votes of one batch reach the disk together, before the next batch is read.
    QTimer::singleShot(0, FContext.get(), [this] { FJournal.Flush(); });
    const qint64 since = FSinceUpdate.isValid() ? FSinceUpdate.elapsed() : UpdateIntervalMs;
    FUpdateTimer->start(int(qMax<qint64>(0, UpdateIntervalMs - since)));
}

bool TPollSource::OpenPoll()
{
    if (FOpen)
        return false;
    if (!FJournal.IsOpen())
        OpenJournal();
    FOpen = true;
    FClosesAt
        = FCloseAfterSeconds > 0 ? QDateTime::currentDateTimeUtc().addSecs(FCloseAfterSeconds) : QDateTime();
    if (FClosesAt.isValid())
        FCloseTimer->start(FCloseAfterSeconds * 1000);
    FJournal.Opened(FClosesAt);
    FJournal.Flush();
    NoteAsRun(QStringLiteral("poll open"),
        FClosesAt.isValid() ? QStringLiteral("closes after %1 s").arg(FCloseAfterSeconds) : QString());
    UpdatePane();
    return true;
}

bool TPollSource::ClosePoll()
{
    if (!FOpen)
        return false;
    FOpen = false;
    FClosesAt = QDateTime();
    FCloseTimer->stop();
    FJournal.Closed();
    FJournal.Flush();
    UpdateItems();
    NoteAsRun(QStringLiteral("poll close"), FinalCounts());
    UpdatePane();
    return true;
}

void TPollSource::ResetPoll()
{
    FCount.Clear();
    FJournal.Reset();
    if (FOpen)
        FJournal.Opened(FClosesAt);
    FJournal.Flush();
    UpdateItems();
    NoteAsRun(QStringLiteral("poll reset"), QString());
    UpdatePane();
}

QString TPollSource::FinalCounts() const
{
    const std::vector<TPollStanding> standings = FCount.Standings();
    QStringList parts;
    for (int i = 0; i < FOptions.size(); ++i)
        parts << QStringLiteral("%1 %2 (%3%)")
                     .arg(FOptions[i].Text)
                     .arg(standings[size_t(i)].Votes)
                     .arg(standings[size_t(i)].Percent);
    return parts.join(QStringLiteral("; ")) + QStringLiteral("; total %1").arg(FCount.Total());
}

void TPollSource::NoteAsRun(const QString& Event, const QString& Detail)
{
    TModeration* moderation = HostModeration();
    const TBaseDataSource* source = Source();
    if (!moderation)
        return;
    TAsRunEntry entry = TModeration::Entry(Event, source, nullptr);
    entry.Text = FQuestion;
    entry.Detail = Detail;
    moderation->AsRun().Append(entry);
}

QString TPollSource::RefuseArrival(TBaseDataSource&, const TContentItem&)
{
    return QString();
}

QString TPollSource::RefuseTake(TBaseDataSource&, const TContentItem&, const TTake&)
{
    return QString();
}

void TPollSource::Admit(TBaseDataSource& Source, TContentItem& Item)
{
    if (!FOpen || !FCounted.contains(Source.GUID()))
        return;
    const int option = OptionForText(Item.GetFieldValue(fnText));
    if (option < 0)
        return;
    TPollVoter voter;
    voter.Network = Item.GetFieldValue(fnSource);
    if (voter.Network.isEmpty())
        voter.Network = Source.GUID().toString();
    voter.Handle = Item.GetFieldValue(fnScreenName);
    if (voter.Handle.isEmpty())
        voter.Handle = Item.GetFieldValue(fnName);
    voter.ID = Item.GetFieldValue(fnAuthorId);
    if (voter.ID.isEmpty())
        voter.ID = voter.Handle.toLower();
    if (voter.ID.isEmpty())
        return;
    if (const auto known = FNetworkOfSource.constFind(Source.GUID());
        known == FNetworkOfSource.constEnd() || *known != voter.Network)
        FNetworkOfSource.insert(Source.GUID(), voter.Network);
    if (const TPollCount::TVote* vote = FCount.Cast(voter, MessageKey(Source, Item.ID()), option)) {
        FJournal.Cast(*vote);
        ScheduleUpdate();
    }
}

QString TPollSource::MessageKey(const TBaseDataSource& Source, const QString& MessageID)
{
    auto it = FKeyOfSource.find(Source.GUID());
    if (it == FKeyOfSource.end())
        it = FKeyOfSource.insert(
            Source.GUID(), Source.GUID().toString(QUuid::WithoutBraces) + QLatin1Char('/'));
    return *it + MessageID;
}

int TPollSource::OptionForText(const QString& Text)
{
    // A crowd sends the same few vote texts again and again: the normalisation runs once per text.
    if (const auto it = FOptionOfText.constFind(Text); it != FOptionOfText.constEnd())
        return *it;
    const int option = FCount.OptionFor(FNormaliser.BaseForm(Text));
    if (FOptionOfText.size() >= MaxRememberedTexts)
        FOptionOfText.clear();
    FOptionOfText.insert(Text, option);
    return option;
}

void TPollSource::OnChatRemoval(TBaseDataSource& Source, const TChatEvent& Removal)
{
    if (!FCounted.contains(Source.GUID()))
        return;
    QString voter;
    if (Removal.Kind == TChatEvent::ceRemoveMessage) {
        voter = FCount.TakeBackMessage(MessageKey(Source, Removal.Key));
    } else if (Removal.Kind == TChatEvent::ceRemoveAuthor) {
        const QString key
            = TPollVoter { FNetworkOfSource.value(Source.GUID()), Removal.Key, QString() }.Key();
        if (FCount.TakeBackVoter(key))
            voter = key;
    }
    if (!voter.isEmpty()) {
        FJournal.TakenBack(voter);
        ScheduleUpdate();
    }
}

void TPollSource::ApplyBlocks()
{
    TModeration* moderation = HostModeration();
    if (!moderation)
        return;
    const TAuthorList& authors = moderation->Authors();
    QString signature;
    for (const TAuthor& author : authors.List(TAuthorList::akBlocked))
        signature += author.Network + QChar(0x1f) + author.Handle + QChar(0x1e);
    if (signature == FBlockedSignature)
        return;
    FBlockedSignature = signature;
    QStringList blocked;
    for (auto it = FCount.VotesByVoter().cbegin(); it != FCount.VotesByVoter().cend(); ++it)
        if (authors.Contains(TAuthorList::akBlocked, TAuthor { it->Voter.Network, it->Voter.Handle }))
            blocked << it.key();
    for (const QString& key : blocked) {
        FCount.TakeBackVoter(key);
        FJournal.TakenBack(key);
    }
    if (!blocked.isEmpty())
        ScheduleUpdate();
}
