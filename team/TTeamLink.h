#pragma once
#include "team/TTeamJournal.h"
#include "team/TTeamRecord.h"
#include "team/TTeamSettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;
typedef struct pg_conn PGconn;

// The one connection of a seat to the team database, living on a thread of its own so that no
// query ever waits on the main thread. It writes the seat's records from its journal in order,
// listens for the decisions of every seat and reads what it missed after each (re)connection;
// while the server cannot be reached it keeps the records in the journal and tries again.
// Every public slot is called through a queued connection.
class TTeamLink : public QObject {
    Q_OBJECT
public:
    TTeamLink(const TTeamSettings& Settings, const QString& JournalFile);
    ~TTeamLink() override;

    // Words for what keeps Settings from working as a seat's team database (the server cannot be
    // reached, the password is refused, no rights on the schema, a newer schema); empty when it
    // works. Blocks until the server answers: call it off the main thread.
    static QString Probe(const TTeamSettings& Settings);

public slots:
    // Reads the journal and connects.
    void Start();
    void Send(const TTeamRecord& Record);
    // Connects anew with Settings (the journal stays).
    void Reconfigure(const TTeamSettings& Settings);
    // The show's as-run rows timed From (inclusive) to To (exclusive), of Seat or of every seat
    // when Seat is empty; answered by AsRunRead with the same Ticket.
    void ReadAsRun(quint64 Ticket, const QDateTime& From, const QDateTime& To, const QString& Seat);
    // Closes the connection; the journal keeps what was not confirmed.
    void Stop();

signals:
    // The records an earlier run left unconfirmed, once at the start.
    void JournalLoaded(const QList<TTeamRecord>& Pending);
    void Online();
    // The database cannot be used since Since, for Reason (in words).
    void Offline(const QDateTime& Since, const QString& Reason);
    // Decisions of other seats, in the order the database took them.
    void Decisions(const QList<TModerationDecision>& Decisions);
    // Total records of this run (the journal's of before included) the database has taken.
    void Confirmed(int Total);
    void AsRunRead(quint64 Ticket, const QList<TTeamAsRunRow>& Rows, const QString& Error);

private:
    // Connects, upgrades the schema, listens, reads what was missed and writes the journal.
    void Connect();
    // What went wrong: the connection goes, a new attempt is planned.
    void Lost(const QString& Reason);
    // Reads the decisions after the last one seen (the current state on the first read of a run).
    bool CatchUp();
    bool Flush();
    void OnReadable();
    // Any notice of a new decision waiting in the connection's buffer: read what is new.
    bool HandleNotices();
    void Disconnect();

    TTeamSettings FSettings;
    TTeamJournal FJournal;
    PGconn* FConnection = nullptr;
    // Records confirmed (or left out as refused) in this run.
    int FConfirmed = 0;
    // How many records after a refused batch still go one at a time.
    int FRefusals = 0;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FRetry = nullptr;
    int FRetryMs = 0;
    qint64 FLastSeen = -1;
    bool FOnline = false;
    QDateTime FOfflineSince;
    QString FReason;
};

Q_DECLARE_METATYPE(TTeamAsRunRow)
