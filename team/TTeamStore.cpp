#include "team/TTeamStore.h"

#include "foundation/Csv.h"
#include "foundation/TmkLogFile.h"
#include "moderation/TModeration.h"
#include "team/TTeamJournal.h"
#include "team/TTeamLink.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

namespace {

TTeamStore* GTeamStore = nullptr;

} // namespace

TTeamStore* TTeamStore::Instance()
{
    return GTeamStore;
}

TTeamStore::TTeamStore(const TTeamSettings& Settings, TModeration* Moderation, const QString& JournalFile)
    : FSettings(Settings)
    , FModeration(Moderation)
    , FLink(new TTeamLink(Settings, JournalFile.isEmpty() ? TTeamJournal::DefaultFileName() : JournalFile))
{
    qRegisterMetaType<TTeamRecord>();
    qRegisterMetaType<TModerationDecision>();
    qRegisterMetaType<QList<TModerationDecision>>();
    qRegisterMetaType<QList<TTeamRecord>>();
    qRegisterMetaType<QList<TTeamAsRunRow>>();
    FThread.setObjectName(QStringLiteral("Team database"));
    FLink->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FLink, &QObject::deleteLater);
    connect(FLink, &TTeamLink::JournalLoaded, this, &TTeamStore::OnJournalLoaded);
    connect(FLink, &TTeamLink::Decisions, this, &TTeamStore::OnDecisions);
    connect(FLink, &TTeamLink::Online, this, [this] {
        FOnline = true;
        FOfflineSince = QDateTime();
        FOfflineReason.clear();
        emit StateChanged();
    });
    connect(FLink, &TTeamLink::Offline, this, [this](const QDateTime& Since, const QString& Reason) {
        FOnline = false;
        FOfflineSince = Since;
        FOfflineReason = Reason;
        emit StateChanged();
    });
    connect(FLink, &TTeamLink::Confirmed, this, [this](int Total) {
        FWaiting = FMade - Total;
        if (!FWaiting)
            emit Confirmed();
    });
    connect(FLink, &TTeamLink::AsRunRead, this,
        [this](quint64 Ticket, const QList<TTeamAsRunRow>& Rows, const QString& Error) {
            if (TAsRunDone done = FReads.take(Ticket))
                done(Rows, Error);
        });
    FThread.start();
    QMetaObject::invokeMethod(FLink, &TTeamLink::Start, Qt::QueuedConnection);
    if (FModeration) {
        FModeration->SetStore(this);
        GTeamStore = this;
    }
}

TTeamStore::~TTeamStore()
{
    if (GTeamStore == this)
        GTeamStore = nullptr;
    if (FModeration)
        FModeration->SetStore(nullptr);
    // The records handed over before are journalled (and sent, when the server answers) first.
    QMetaObject::invokeMethod(FLink, &TTeamLink::Stop, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

QString TTeamStore::Warning() const
{
    if (FOnline || !FOfflineSince.isValid())
        return QString();
    return QStringLiteral("Team database offline since %1 (%2).")
        .arg(FOfflineSince.toLocalTime().toString(QStringLiteral("HH:mm:ss")), FOfflineReason);
}

void TTeamStore::Send(TTeamRecord Record)
{
    Record.Seat = Seat();
    if (Record.Id.isEmpty())
        Record.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Record.Made.isValid())
        Record.Made = QDateTime::currentDateTimeUtc();
    ++FMade;
    ++FWaiting;
    QMetaObject::invokeMethod(
        FLink, [link = FLink, Record] { link->Send(Record); }, Qt::QueuedConnection);
}

void TTeamStore::Keep(const TModerationDecision& Decision)
{
    TTeamRecord record;
    record.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.Made = QDateTime::currentDateTimeUtc();
    TModerationDecision decision = Decision;
    decision.Id = record.Id;
    decision.Seat = Seat();
    decision.Time = record.Made;
    FLatest.insert(decision.Key(), decision.Time);
    record.Content = decision;
    Send(record);
}

void TTeamStore::KeepAsRun(const TAsRunEntry& Entry)
{
    TTeamRecord record;
    record.Content = Entry;
    Send(record);
}

void TTeamStore::Reconfigure(const TTeamSettings& Settings)
{
    FSettings = Settings;
    QMetaObject::invokeMethod(
        FLink, [link = FLink, Settings] { link->Reconfigure(Settings); }, Qt::QueuedConnection);
}

void TTeamStore::OnJournalLoaded(const QList<TTeamRecord>& Pending)
{
    // Decisions this seat made before a crash still hold against older ones of the others.
    FMade += int(Pending.size());
    FWaiting += int(Pending.size());
    for (const TTeamRecord& record : Pending)
        if (const TModerationDecision* decision = record.Decision())
            FLatest.insert(decision->Key(), qMax(FLatest.value(decision->Key()), decision->Time));
}

void TTeamStore::OnDecisions(const QList<TModerationDecision>& Decisions)
{
    const bool idle = FIncoming.isEmpty();
    FIncoming += Decisions;
    if (idle)
        ApplyIncoming();
}

void TTeamStore::ApplyIncoming()
{
    // A long catch-up is applied in slices, so the main thread keeps drawing frames meanwhile.
    constexpr qint64 SliceNs = 4000000;
    QElapsedTimer slice;
    slice.start();
    while (!FIncoming.isEmpty() && slice.nsecsElapsed() < SliceNs)
        ApplyOne(FIncoming.takeFirst());
    if (!FIncoming.isEmpty())
        QTimer::singleShot(0, this, &TTeamStore::ApplyIncoming);
}

void TTeamStore::ApplyOne(const TModerationDecision& Decision)
{
    const QString key = Decision.Key();
    const QDateTime latest = FLatest.value(key);
    if (latest.isValid() && Decision.Time < latest) {
        Log(QStringLiteral("Team: %1 of %2 by @%3 (%4) came after a later Decision, not applied")
                .arg(Decision.Kind, Decision.Subject.left(200), Decision.Seat,
                    Decision.Offline ? QStringLiteral("made offline") : QStringLiteral("made online")));
        if (FModeration) {
            TAsRunEntry entry = TModeration::Entry(QStringLiteral("overruled"), nullptr, nullptr);
            entry.Time = Decision.Time;
            entry.TakenBy = QStringLiteral("@") + Decision.Seat;
            entry.Author = Decision.IsAboutAuthor() ? Decision.Subject : QString();
            entry.ItemID = Decision.IsAboutAuthor() ? QString() : Decision.Subject;
            entry.Detail
                = QStringLiteral("%1 %2, overruled by a later Decision").arg(Decision.Kind, Decision.Value);
            FModeration->AsRun().Append(entry);
        }
        emit Overruled(Decision);
        return;
    }
    FLatest.insert(key, Decision.Time);
    if (FModeration)
        FModeration->Apply(Decision);
    emit Applied(Decision);
}

void TTeamStore::ReadAsRun(const QDateTime& From, const QDateTime& To, bool EverySeat, TAsRunDone Done)
{
    const quint64 ticket = ++FTicket;
    FReads.insert(ticket, std::move(Done));
    const QString seat = EverySeat ? QString() : Seat();
    QMetaObject::invokeMethod(
        FLink, [link = FLink, ticket, From, To, seat] { link->ReadAsRun(ticket, From, To, seat); },
        Qt::QueuedConnection);
}

bool TTeamStore::Export(const QList<TTeamAsRunRow>& Rows, const QString& FileName, QString& Error)
{
    QSaveFile file(FileName);
    bool written = file.open(QIODevice::WriteOnly)
        && file.write(CsvRecord(QStringList { QStringLiteral("Seat") } + TAsRunLog::Header())) >= 0;
    for (const TTeamAsRunRow& row : Rows)
        written = written && file.write(CsvRecord(QStringList { row.Seat } + row.Entry.Fields())) >= 0;
    if (written && file.commit())
        return true;
    Error = file.errorString();
    return false;
}
