#pragma once
#include "moderation/IModerationStore.h"
#include "team/TTeamRecord.h"
#include "team/TTeamSettings.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThread>

#include <functional>

class TModeration;
class TTeamLink;

// The show's team store: this seat's decisions and as-run entries go to the team database, and
// the decisions of every other seat come back and are applied here. Of two decisions about the
// same thing the later one holds; a decision made offline is timed when it was made, so it never
// undoes a block or a rejection made online after it, and what it lost to is in the as-run log.
// The database connection lives on a thread of its own. Main thread only.
class TTeamStore : public QObject, public IModerationStore {
    Q_OBJECT
public:
    // Joins Moderation (may be nullptr: decisions are then only announced by Applied) and starts
    // connecting; JournalFile keeps what the database has not confirmed.
    TTeamStore(
        const TTeamSettings& Settings, TModeration* Moderation, const QString& JournalFile = QString());
    ~TTeamStore() override;
    TTeamStore(const TTeamStore&) = delete;
    TTeamStore& operator=(const TTeamStore&) = delete;

    // The instance joined to the program's moderation; nullptr when there is none.
    static TTeamStore* Instance();

    void Keep(const TModerationDecision& Decision) override;
    void KeepAsRun(const TAsRunEntry& Entry) override;

    void Reconfigure(const TTeamSettings& Settings);
    const TTeamSettings& Settings() const { return FSettings; }
    QString Seat() const { return FSettings.SeatName(); }
    bool IsOnline() const { return FOnline; }
    // Since when, and why, the database cannot be used; invalid while online.
    QDateTime OfflineSince() const { return FOfflineSince; }
    QString OfflineReason() const { return FOfflineReason; }
    // "Team database offline since 20:14 (the server is unreachable ...)"; empty while online.
    QString Warning() const;
    // Records of this seat the database has not confirmed yet.
    int Waiting() const { return FWaiting; }

    // The show's as-run rows from From to To, of this seat or of every seat; Done gets them or
    // the reason there are none, on the main thread.
    using TAsRunDone = std::function<void(const QList<TTeamAsRunRow>& Rows, const QString& Error)>;
    void ReadAsRun(const QDateTime& From, const QDateTime& To, bool EverySeat, TAsRunDone Done);
    // Writes Rows with a "Seat" column before the as-run log's to FileName; false with Error.
    static bool Export(const QList<TTeamAsRunRow>& Rows, const QString& FileName, QString& Error);

signals:
    void StateChanged();
    // A decision of another seat held and was applied (or, without a moderation, is to be).
    void Applied(const TModerationDecision& Decision);
    // A decision of another seat came after a later one about the same thing and was not applied.
    void Overruled(const TModerationDecision& Decision);
    // Every record of this seat so far reached the database.
    void Confirmed();

private:
    void Send(TTeamRecord Record);
    void OnDecisions(const QList<TModerationDecision>& Decisions);
    void ApplyIncoming();
    void ApplyOne(const TModerationDecision& Decision);
    void OnJournalLoaded(const QList<TTeamRecord>& Pending);

    TTeamSettings FSettings;
    TModeration* FModeration;
    QThread FThread;
    TTeamLink* FLink;
    bool FOnline = false;
    QDateTime FOfflineSince;
    QString FOfflineReason;
    int FWaiting = 0;
    // Records handed to the link in this run, with those an earlier run left in the journal.
    int FMade = 0;
    // By decision key: the time of the decision that holds.
    QHash<QString, QDateTime> FLatest;
    // Decisions of other seats still to apply, in order.
    QList<TModerationDecision> FIncoming;
    quint64 FTicket = 0;
    QHash<quint64, TAsRunDone> FReads;
};
