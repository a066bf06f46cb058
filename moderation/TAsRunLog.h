#pragma once
#include "foundation/TEventLinks.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// One line of the as-run log: something went on or off air, or the operator or a gate decided
// about an item.
struct TAsRunEntry {
    QDateTime Time; // UTC
    QString Event; // "on air", "off air", "approve", "reject", "block", "trust", "release", "refuse"
    QString Scene;
    QString Source;
    QString ItemID;
    QString Author;
    QString Text;
    // What took the item to air: "operator", "autoplay", "GPI 1/3", "control API".
    QString TakenBy;
    // Why, for a refusal; what, for a block or trust.
    QString Detail;

    // The columns of Header(), the time in UTC and in local time.
    QStringList Fields() const;
    // An entry from the columns of a line; false when they are not one (the header included).
    static bool FromFields(const QStringList& Fields, TAsRunEntry& Entry);
};

// The record of what aired and of every moderation decision: "logs/asrun-yyyy-mm-dd.csv" of the
// application folder, one file per local day, RFC 4180 in UTF-8 with a header row. Each entry is
// written and flushed to the system at once, so a crash loses nothing written before it.
// evAsRunEntry (data: the TAsRunEntry) goes to its links after each entry. Main thread only.
class TAsRunLog {
public:
    TAsRunLog() = default;
    ~TAsRunLog() = default;
    TAsRunLog(const TAsRunLog&) = delete;
    TAsRunLog& operator=(const TAsRunLog&) = delete;

    static const QStringList& Header();
    // The file of the local day Day.
    static QString FileName(QDate Day);

    // Appends Entry to the file of its local day (a new file starts with the header); false when
    // it could not be written (logged once until a write succeeds again).
    bool Append(const TAsRunEntry& Entry);
    // The entries of the file of Day, in file order; lines that are no entry are skipped.
    static QList<TAsRunEntry> ReadDay(QDate Day);
    // The entries timed From (inclusive) to To (exclusive), from the files of the days between.
    static QList<TAsRunEntry> Read(const QDateTime& From, const QDateTime& To);
    // Writes Entries with the header to FileName, replacing it atomically; false with Error set.
    static bool Export(const QList<TAsRunEntry>& Entries, const QString& FileName, QString& Error);

    TEventLinks* EventLinks() { return &FEventLinks; }

private:
    bool OpenFor(QDate Day);

    QFile FFile;
    QDate FDay;
    bool FFailing = false;
    TEventLinks FEventLinks;
};
