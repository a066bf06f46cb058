#pragma once
#include "team/TTeamRecord.h"

#include <QFile>
#include <QList>

// The records this seat made that the team database has not confirmed yet, in the order they
// were made: "TeamJournal.jsonl" of the application folder, one JSON line each, flushed to the
// disk before the record is sent, so a crash or a power cut loses none. Owned by the team link's
// thread.
class TTeamJournal {
public:
    explicit TTeamJournal(const QString& FileName);

    static QString DefaultFileName();

    // Reads what an earlier run left (a line cut by a crash is skipped, logged); those records
    // count as made offline, since the database never confirmed them.
    void Load();
    // Appends Record and syncs it to the disk; false (logged) when it could not be written, the
    // record is then kept in memory only.
    bool Append(const TTeamRecord& Record);
    // The first Count records were confirmed: they leave the journal.
    void Confirmed(int Count);
    const QList<TTeamRecord>& Pending() const { return FPending; }
    // The records waiting now were made while the database could not be reached.
    void MarkOffline();

private:
    bool Rewrite();

    QString FFileName;
    QFile FFile;
    QList<TTeamRecord> FPending;
};
