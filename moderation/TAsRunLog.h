#pragma once
#include "foundation/TEventLinks.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>

class TSaveStatus;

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
// handed to the system at once, whole or not at all, so a crash loses nothing written before it.
// Entries the disk refuses wait in memory, in order (at most MaxUnwritten, the oldest go first and
// are counted), and are written as soon as the disk takes them again; meanwhile the save status
// shows the failure. evAsRunEntry (data: the TAsRunEntry) goes to its links after each entry. Main
// thread only.
class TAsRunLog {
public:
    static constexpr int MaxUnwritten = 10000;
    static constexpr int RetryMs = 2000;

    // Status may be nullptr.
    explicit TAsRunLog(TSaveStatus* Status = nullptr);
    // Writes what waits, if the disk takes it.
    ~TAsRunLog();
    TAsRunLog(const TAsRunLog&) = delete;
    TAsRunLog& operator=(const TAsRunLog&) = delete;

    static const QStringList& Header();
    // The file of the local day Day.
    static QString FileName(QDate Day);

    // Appends Entry to the file of its local day (a new file starts with the header); false when
    // it could not be written now (logged once with the system's reason until a write succeeds
    // again), and it waits with the others.
    bool Append(const TAsRunEntry& Entry);
    // Entries waiting for the disk, and entries dropped from that wait since the start.
    int Unwritten() const { return int(FUnwritten.size()); }
    qint64 Dropped() const { return FDropped; }
    // The entries of the file of Day, in file order; lines that are no entry are skipped.
    static QList<TAsRunEntry> ReadDay(QDate Day);
    // The entries timed From (inclusive) to To (exclusive), from the files of the days between.
    static QList<TAsRunEntry> Read(const QDateTime& From, const QDateTime& To);
    // Writes Entries with the header to FileName, replacing it atomically; false with Error set.
    static bool Export(const QList<TAsRunEntry>& Entries, const QString& FileName, QString& Error);

    TEventLinks* EventLinks() { return &FEventLinks; }

private:
    struct TRecord {
        QDate Day;
        QByteArray Line;
    };

    // Opens the file of Day; 0 or the errno value.
    int OpenFor(QDate Day);
    // Appends Bytes whole or not at all; 0 or the errno value.
    int WriteWhole(const QByteArray& Bytes);
    // Writes the waiting records in order until one fails; true when none waits.
    bool WriteUnwritten();
    void CloseFile();
    void ReportFailure(int Error);

    int FFile = -1;
    QDate FDay;
    QString FFailure;
    std::deque<TRecord> FUnwritten;
    qint64 FDropped = 0;
    qint64 FReportedDropped = 0;
    int FLate = 0;
    QTimer FRetryTimer;
    TSaveStatus* FStatus;
    TEventLinks FEventLinks;
};
