#pragma once
#include "foundation/TmkThread.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QIODevice;

enum TLogRotation { lrNone, lrDaily, lrWeekly, lrMonthly, lrSize };

using TLogEvent = std::function<void(const QDateTime& TimeStamp, const QString& Msg)>;

// The diagnostic log: one text file per period, written by its own low-priority thread so that
// callers never wait for the disk. Each line carries the time of the call. Logging never throws;
// a message that cannot be written is lost. Thread-safe.
class TmkLogFile : public TmkThread {
public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    struct TLiveEntry {
        QDateTime TimeStamp;
        QString Msg;
    };

    TmkLogFile(const QString& Path, const QString& BaseName, const QString& VersionString,
        TLogRotation LogRotation, qint64 MaxFiles, qint64 MaxSize,
        const QByteArray& ThreadName = QByteArrayLiteral("LogFile"));
    ~TmkLogFile() override;

    // Blocks until the writer thread runs.
    void WaitForStart();
    // Queues a line stamped now; Flush forces it to disk once written.
    void Log(const QString& Msg, bool Flush = false);
    // Queues a line followed by the bytes of Stream from its position to its end (flushed).
    void Log(const QString& Msg, QIODevice& Stream);
    // Queues a line followed by Lines, each ended by CR LF (flushed).
    void Log(const QString& Msg, const QStringList& Lines);
    // Writes everything queued so far, then ends the writer thread. Later messages are dropped.
    void Stop();

    // Guard LiveCache() with Lock/UnLock.
    void Lock() { FCacheLock.lock(); }
    void UnLock() { FCacheLock.unlock(); }
    const QList<TLiveEntry>& LiveCache() const { return FLiveCache; }
    void ClearLiveCache();

    void SetOnLog(TLogEvent Handler);
    void SetUseDebugString(bool Value) { FUseDebugString = Value; }
    // The most one file of the log takes (of a day, for daily files): the line that would pass it
    // is replaced by a last line saying so, and later messages for that file are dropped. 0: no
    // bound.
    void SetFileBound(qint64 Bytes) { FFileBound = Bytes; }
    static constexpr qint64 DefaultFileBound = 256ll * 1024 * 1024;
    void SetLiveCacheCount(int Value) { FLiveCacheCount = Value; }
    // Trimmed, "/" appended; creates Path + subfolder when both are set.
    void SetImageSubfolder(const QString& Value);

    QString Path() const { return FPath; }
    QString BaseName() const { return FBaseName; }
    QDateTime StartTime() const { return FStartTime; }
    // Replaces the clock that stamps messages (tests move time across midnight with it).
    void SetClock(TClock Clock);

protected:
    void Execute() override;

private:
    struct TLogObject {
        std::chrono::system_clock::time_point TimeStamp;
        QString Msg;
        QByteArray Stream;
        bool HasStream = false;
        bool Flush = false;
    };

    void Enqueue(TLogObject&& Object);
    void WriteObject(const TLogObject& Object, const QDateTime& Stamp);
    bool SelectFile(const QDateTime& Stamp);
    QString WantedName(const QDateTime& Stamp) const;
    void Prune();
    void WritePending();
    void CloseFile();
    void PublishLive(const QDateTime& Stamp, const QString& Msg);

    // Settings.
    QString FPath, FBaseName, FVersionString, FExtension = QStringLiteral(".log");
    QString FImageSubfolder;
    QDateTime FStartTime;
    TLogRotation FLogRotation;
    qint64 FMaxFiles, FMaxSize;
    std::atomic<bool> FUseDebugString { false };
    std::atomic<qint64> FFileBound { DefaultFileBound };
    std::atomic<bool> FUseLiveCache { true };
    std::atomic<int> FLiveCacheCount { 0 };

    // Queue between callers and the writer thread.
    std::mutex FQueueLock;
    std::condition_variable FQueueSignal;
    std::vector<TLogObject> FQueue;
    bool FStopRequested = false;
    bool FStarted = false;
    TClock FClock;

    // Writer thread state.
    QString FCurrentName;
    int FFile = -1;
    qint64 FFileSize = 0;
    // The current file reached the bound: nothing more goes into it.
    bool FFileFull = false;
    QByteArray FPending;
    bool FPendingFlush = false;

    // Live cache and OnLog.
    std::mutex FCacheLock;
    QList<TLiveEntry> FLiveCache;
    TLogEvent FOnLog;
};

// Creates the process-wide log once; false (and nothing changed) when it exists already.
bool InitLog(const QString& Path, const QString& BaseName, const QString& VersionString,
    TLogRotation LogRotation, qint64 MaxFiles, qint64 MaxSize, bool UseDebugString);
// Writes a flushed line to the process-wide log; does nothing before InitLog or after ShutdownLog.
void Log(const QString& Msg);
void Log(const QString& Msg, const QStringList& Lines);
// Drains and closes the process-wide log.
void ShutdownLog();
// The process-wide log, or nullptr.
TmkLogFile* ProcessLog();
