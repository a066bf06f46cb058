#include "team/TTeamLink.h"

#include "foundation/TmkLogFile.h"
#include "team/TTeamSchema.h"
#include "team/TTeamSql.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libpq-fe.h>

#include <vector>

namespace {

constexpr int FirstRetryMs = 250;
constexpr int LastRetryMs = 5000;
// Records written in one transaction.
constexpr int BatchSize = 200;
// Rows read in one go while catching up.
constexpr int ReadBatch = 5000;

QByteArray TimeParameter(const QDateTime& Time)
{
    return Time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toUtf8();
}

// Times are read as milliseconds since the epoch, whatever the server's date style.
QDateTime TimeOf(const PGresult* Result, int Row, int Column)
{
    return QDateTime::fromMSecsSinceEpoch(QByteArray(PQgetvalue(Result, Row, Column)).toLongLong(), Qt::UTC);
}

PGconn* Open(const TTeamSettings& Settings)
{
    const auto parameters = Settings.ConnectionParameters();
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : parameters) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keywords.data(), values.data(), 1);
}

// Opens and prepares a connection: UTC, the schema at this program's version. Null with Error.
PGconn* OpenReady(const TTeamSettings& Settings, QString& Error)
{
    PGconn* connection = Open(Settings);
    // The server's notices go to the log, not to the console.
    PQsetNoticeProcessor(
        connection,
        [](void*, const char* Message) {
            Log(QStringLiteral("Team: the server says: %1").arg(QString::fromUtf8(Message).trimmed()));
        },
        nullptr);
    if (PQstatus(connection) != CONNECTION_OK) {
        Error = TeamSchema::DescribeFailure(connection);
        PQfinish(connection);
        return nullptr;
    }
    if (!TeamSql::Exec(connection, "SET TIME ZONE 'UTC'", {}, Error)
        || !TeamSchema::Migrate(connection, Error)) {
        Error = TeamSchema::DescribeFailure(connection, Error);
        PQfinish(connection);
        return nullptr;
    }
    return connection;
}

// The columns every decision read selects, in the order DecisionOf reads them.
#define GV_DECISION_COLUMNS                                                                                  \
    "id, uid, seat, (extract(epoch FROM decided_at) * 1000)::bigint AS decided_ms, offline, kind, network, " \
    "subject, "                                                                                              \
    "value, who"

TModerationDecision DecisionOf(const PGresult* Result, int Row)
{
    TModerationDecision decision;
    decision.Id = TeamSql::TextOf(Result, Row, 1);
    decision.Seat = TeamSql::TextOf(Result, Row, 2);
    decision.Time = TimeOf(Result, Row, 3);
    decision.Offline = PQgetvalue(Result, Row, 4)[0] == 't';
    decision.Kind = TeamSql::TextOf(Result, Row, 5);
    decision.Network = TeamSql::TextOf(Result, Row, 6);
    decision.Subject = TeamSql::TextOf(Result, Row, 7);
    decision.Value = TeamSql::TextOf(Result, Row, 8);
    decision.Who = TeamSql::TextOf(Result, Row, 9);
    return decision;
}

bool Insert(PGconn* Connection, const TTeamRecord& Record, QString& Error)
{
    const QByteArray offline = Record.Offline ? "true" : "false";
    if (const TModerationDecision* decision = Record.Decision())
        return TeamSql::Exec(Connection,
            "INSERT INTO gvtallis.decisions (uid, seat, decided_at, offline, kind, network, subject, value, "
            "who) "
            "VALUES ($1, $2, CASE WHEN $4::boolean THEN $3::timestamptz ELSE clock_timestamp() END, $4, $5, "
            "$6, $7, "
            "$8, $9) ON CONFLICT (uid) DO NOTHING",
            { TeamSql::Text(Record.Id), TeamSql::Text(Record.Seat), TimeParameter(Record.Made), offline,
                TeamSql::Text(decision->Kind), TeamSql::Text(decision->Network),
                TeamSql::Text(decision->Subject), TeamSql::Text(decision->Value),
                TeamSql::Text(decision->Who) },
            Error);
    const TAsRunEntry& entry = *Record.AsRun();
    return TeamSql::Exec(Connection,
        "INSERT INTO gvtallis.asrun (uid, seat, at, event, scene, source, item_id, author, body, taken_by, "
        "detail) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT (uid) DO NOTHING",
        { TeamSql::Text(Record.Id), TeamSql::Text(Record.Seat), TimeParameter(entry.Time),
            TeamSql::Text(entry.Event), TeamSql::Text(entry.Scene), TeamSql::Text(entry.Source),
            TeamSql::Text(entry.ItemID), TeamSql::Text(entry.Author), TeamSql::Text(entry.Text),
            TeamSql::Text(entry.TakenBy), TeamSql::Text(entry.Detail) },
        Error);
}

} // namespace

TTeamLink::TTeamLink(const TTeamSettings& Settings, const QString& JournalFile)
    : FSettings(Settings)
    , FJournal(JournalFile)
{
}

TTeamLink::~TTeamLink()
{
    Disconnect();
}

QString TTeamLink::Probe(const TTeamSettings& Settings)
{
    QString error;
    PGconn* connection = OpenReady(Settings, error);
    if (!connection)
        return error;
    // Reading and adding rows is all a seat needs.
    TeamSql::TResult rights = TeamSql::Query(connection,
        "SELECT has_table_privilege('gvtallis.decisions', 'SELECT, INSERT') "
        "AND has_table_privilege('gvtallis.asrun', 'SELECT, INSERT') "
        "AND has_sequence_privilege('gvtallis.decisions_id_seq', 'USAGE') "
        "AND has_sequence_privilege('gvtallis.asrun_id_seq', 'USAGE')",
        {}, error);
    if (rights && PQgetvalue(rights.get(), 0, 0)[0] != 't')
        error = QStringLiteral("no rights on the schema gvtallis: the user %1 may not read and add its rows")
                    .arg(QString::fromUtf8(PQuser(connection)));
    else if (!rights)
        error = TeamSchema::DescribeFailure(connection, error);
    PQfinish(connection);
    return error;
}

void TTeamLink::Start()
{
    FRetry = new QTimer(this);
    FRetry->setSingleShot(true);
    connect(FRetry, &QTimer::timeout, this, &TTeamLink::Connect);
    FJournal.Load();
    emit JournalLoaded(FJournal.Pending());
    Connect();
}

void TTeamLink::Stop()
{
    if (FRetry)
        FRetry->stop();
    Disconnect();
}

void TTeamLink::Reconfigure(const TTeamSettings& Settings)
{
    // Another database has other rows: its current state is read afresh.
    if (Settings.Describe() != FSettings.Describe())
        FLastSeen = -1;
    FSettings = Settings;
    Disconnect();
    FRetryMs = 0;
    Connect();
}

void TTeamLink::Disconnect()
{
    delete FNotifier;
    FNotifier = nullptr;
    if (FConnection)
        PQfinish(FConnection);
    FConnection = nullptr;
}

void TTeamLink::Connect()
{
    Disconnect();
    QString error;
    FConnection = OpenReady(FSettings, error);
    if (!FConnection || !TeamSql::Exec(FConnection, "LISTEN gvtallis_decisions", {}, error)) {
        Lost(error);
        return;
    }
    FNotifier = new QSocketNotifier(PQsocket(FConnection), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTeamLink::OnReadable);
    // What the others decided meanwhile comes first, so the journal's offline records meet it.
    if (!CatchUp() || !Flush())
        return;
    FRetryMs = 0;
    if (!FOnline) {
        FOnline = true;
        FOfflineSince = QDateTime();
        FReason.clear();
        Log(QStringLiteral("Team: seat %1 online at %2").arg(FSettings.SeatName(), FSettings.Describe()));
        emit Online();
    }
    HandleNotices();
}

void TTeamLink::Lost(const QString& Reason)
{
    Disconnect();
    FJournal.MarkOffline();
    if (FOnline || !FOfflineSince.isValid() || Reason != FReason) {
        if (FOnline || !FOfflineSince.isValid())
            FOfflineSince = QDateTime::currentDateTimeUtc();
        FOnline = false;
        FReason = Reason;
        Log(QStringLiteral("Team: the team database %1 cannot be used: %2; decisions wait in the journal")
                .arg(FSettings.Describe(), Reason));
        emit Offline(FOfflineSince, Reason);
    }
    FRetryMs = FRetryMs ? qMin(FRetryMs * 2, LastRetryMs) : FirstRetryMs;
    if (FRetry)
        FRetry->start(FRetryMs);
}

bool TTeamLink::CatchUp()
{
    QList<TModerationDecision> decisions;
    QString error;
    if (FLastSeen < 0) {
        // The first read of a run: the last decision about each subject, and where the next read starts.
        TeamSql::TTransaction transaction(FConnection);
        TeamSql::TResult last;
        TeamSql::TResult state;
        if (transaction.Begin(error)
            && TeamSql::Exec(FConnection, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", {}, error)
            && (last = TeamSql::Query(
                    FConnection, "SELECT coalesce(max(id), 0) FROM gvtallis.decisions", {}, error))
            && (state = TeamSql::Query(FConnection,
                    "SELECT * FROM (SELECT DISTINCT ON (grouped, lower(network), "
                    "lower(subject)) " GV_DECISION_COLUMNS " FROM (SELECT *, CASE WHEN kind IN ('block', "
                    "'unblock') THEN 'blocked' WHEN kind IN ('trust', "
                    "'untrust') THEN 'trusted' WHEN kind = 'filters' THEN 'filters' ELSE 'item' END AS "
                    "grouped FROM gvtallis.decisions WHERE kind "
                    "<> "
                    "'release') decision ORDER BY grouped, lower(network), lower(subject), decided_at DESC, "
                    "id DESC) "
                    "latest "
                    "ORDER BY decided_ms, id",
                    {}, error))
            && transaction.Commit(error)) {
            FLastSeen = QByteArray(PQgetvalue(last.get(), 0, 0)).toLongLong();
            for (int row = 0; row < PQntuples(state.get()); ++row)
                if (TeamSql::TextOf(state.get(), row, 2) != FSettings.SeatName())
                    decisions << DecisionOf(state.get(), row);
        }
    } else {
        for (;;) {
            TeamSql::TResult rows = TeamSql::Query(FConnection,
                "SELECT " GV_DECISION_COLUMNS " FROM gvtallis.decisions WHERE id > $1 ORDER BY id LIMIT $2",
                { QByteArray::number(FLastSeen), QByteArray::number(ReadBatch) }, error);
            if (!rows)
                break;
            const int count = PQntuples(rows.get());
            for (int row = 0; row < count; ++row) {
                FLastSeen = QByteArray(PQgetvalue(rows.get(), row, 0)).toLongLong();
                // This seat applied its own when it made them.
                if (TeamSql::TextOf(rows.get(), row, 2) != FSettings.SeatName())
                    decisions << DecisionOf(rows.get(), row);
            }
            if (count < ReadBatch)
                break;
        }
    }
    if (!decisions.isEmpty())
        emit Decisions(decisions);
    if (!error.isEmpty()) {
        Lost(TeamSchema::DescribeFailure(FConnection, error));
        return false;
    }
    return true;
}

bool TTeamLink::Flush()
{
    while (FConnection && !FJournal.Pending().isEmpty()) {
        // After a refusal records go one by one, so only the refused one is left out.
        const int count = FRefusals ? 1 : qMin(int(FJournal.Pending().size()), BatchSize);
        QString error;
        TeamSql::TTransaction transaction(FConnection);
        // One writer at a time: the IDs then commit in their order, so a read after the last ID
        // seen never skips a row that commits late.
        bool written = transaction.Begin(error)
            && TeamSql::Exec(FConnection, "SELECT pg_advisory_xact_lock(7351002)", {}, error);
        for (int i = 0; written && i < count; ++i)
            written = Insert(FConnection, FJournal.Pending().at(i), error);
        if (written && transaction.Commit(error)) {
            FRefusals = qMax(0, FRefusals - count);
            FJournal.Confirmed(count);
            FConfirmed += count;
            continue;
        }
        if (!TeamSql::Refused() || PQstatus(FConnection) != CONNECTION_OK) {
            Lost(TeamSchema::DescribeFailure(FConnection, error));
            return false;
        }
        if (count == 1) {
            // Sending it again would fail again and hold back every record after it.
            Log(QStringLiteral(
                "Team: the database refused a record of this seat (%1); it is left out, the seat's "
                "own files keep it")
                    .arg(error.left(300)));
            FJournal.Confirmed(1);
            FConfirmed += 1;
            FRefusals = 0;
        } else {
            FRefusals = count;
        }
    }
    emit Confirmed(FConfirmed);
    return true;
}

void TTeamLink::Send(const TTeamRecord& Record)
{
    TTeamRecord record = Record;
    if (!FOnline) {
        record.Offline = true;
        if (auto* decision = std::get_if<TModerationDecision>(&record.Content))
            decision->Offline = true;
    }
    FJournal.Append(record);
    if (FOnline && Flush())
        HandleNotices();
}

bool TTeamLink::HandleNotices()
{
    // A read may take in new notices itself, and the socket does not tell of those again.
    for (;;) {
        bool noticed = false;
        while (PGnotify* notice = FConnection ? PQnotifies(FConnection) : nullptr) {
            noticed = true;
            PQfreemem(notice);
        }
        if (!noticed)
            return true;
        if (!CatchUp())
            return false;
    }
}

void TTeamLink::OnReadable()
{
    if (!FConnection)
        return;
    if (!PQconsumeInput(FConnection) || PQstatus(FConnection) != CONNECTION_OK) {
        Lost(TeamSchema::DescribeFailure(FConnection));
        return;
    }
    HandleNotices();
}

void TTeamLink::ReadAsRun(quint64 Ticket, const QDateTime& From, const QDateTime& To, const QString& Seat)
{
    QList<TTeamAsRunRow> rows;
    if (!FConnection || !FOnline) {
        emit AsRunRead(Ticket, rows, QStringLiteral("the team database is offline"));
        return;
    }
    QString error;
    TeamSql::TResult result = TeamSql::Query(FConnection,
        "SELECT seat, (extract(epoch FROM at) * 1000)::bigint, event, scene, source, item_id, author, body, "
        "taken_by, detail FROM gvtallis.asrun "
        "WHERE at >= $1 AND at < $2 AND ($3 = '' OR seat = $3) ORDER BY at, id",
        { TimeParameter(From), TimeParameter(To), TeamSql::Text(Seat) }, error);
    if (!result) {
        emit AsRunRead(Ticket, rows, TeamSchema::DescribeFailure(FConnection, error));
        return;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        TTeamAsRunRow line;
        line.Seat = TeamSql::TextOf(result.get(), row, 0);
        line.Entry.Time = TimeOf(result.get(), row, 1);
        line.Entry.Event = TeamSql::TextOf(result.get(), row, 2);
        line.Entry.Scene = TeamSql::TextOf(result.get(), row, 3);
        line.Entry.Source = TeamSql::TextOf(result.get(), row, 4);
        line.Entry.ItemID = TeamSql::TextOf(result.get(), row, 5);
        line.Entry.Author = TeamSql::TextOf(result.get(), row, 6);
        line.Entry.Text = TeamSql::TextOf(result.get(), row, 7);
        line.Entry.TakenBy = TeamSql::TextOf(result.get(), row, 8);
        line.Entry.Detail = TeamSql::TextOf(result.get(), row, 9);
        rows << line;
    }
    emit AsRunRead(Ticket, rows, QString());
    HandleNotices();
}
