#include "foundation/TmkLogFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Beyond this many waiting messages new ones are dropped rather than blocking the caller.
constexpr size_t MaxQueuedMessages = 1'000'000;
// Waking the writer costs the caller a system call, so callers wake it only when a burst has
// filled the queue this far; otherwise the writer looks at the queue every poll interval.
constexpr size_t WakeWriterAt = 4096;
// Bounds how long a short burst sits in the queue while the writer is idle.
constexpr auto WriterPollInterval = std::chrono::milliseconds(10);

QDateTime ToLocal(std::chrono::system_clock::time_point Point)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Point.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Room a file keeps below its bound for the line that says it is full.
constexpr qint64 LastLineRoom = 256;

// An empty folder stays empty, since a lone slash would turn a relative path into the root
// directory.
QString WithSlash(QString Folder)
{
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

} // namespace

TmkLogFile::TmkLogFile(const QString& Path, const QString& BaseName, const QString& VersionString,
    TLogRotation LogRotation, qint64 MaxFiles, qint64 MaxSize, const QByteArray& ThreadName)
    : TmkThread(ThreadName)
    , FPath(WithSlash(Path))
    , FBaseName(BaseName)
    , FVersionString(VersionString)
    , FStartTime(QDateTime::currentDateTime())
    , FLogRotation(LogRotation)
    , FMaxFiles(MaxFiles)
    , FMaxSize(MaxSize)
    , FClock([] { return std::chrono::system_clock::now(); })
{
    // Started last, because the writer reads the members as soon as it runs.
    start(QThread::LowPriority);
}

TmkLogFile::~TmkLogFile()
{
    // Must come first: once the writer is joined, CloseFile can use the file state without a lock.
    Stop();
    CloseFile();
}

void TmkLogFile::WaitForStart()
{
    std::unique_lock lock(FQueueLock);
    FQueueSignal.wait(lock, [this] { return FStarted; });
}

void TmkLogFile::SetClock(TClock Clock)
{
    std::lock_guard guard(FQueueLock);
    FClock = std::move(Clock);
}

void TmkLogFile::Enqueue(TLogObject&& Object)
{
    bool wake;
    {
        std::lock_guard guard(FQueueLock);
        if (FStopRequested || FQueue.size() >= MaxQueuedMessages)
            return;
        // Stamped under the lock, so queue order matches the order in which the clock was read.
        // The clock must therefore not log to this object, which would lock FQueueLock twice.
        Object.TimeStamp = FClock();
        FQueue.push_back(std::move(Object));
        // Equality, not "at least": just the message that reaches the threshold pays for the
        // wake-up. The writer's swap empties the queue, so the next burst can trigger it again.
        wake = FQueue.size() == WakeWriterAt;
    }
    if (wake)
        FQueueSignal.notify_all();
}

void TmkLogFile::Log(const QString& Msg, bool Flush)
{
    TLogObject object;
    object.Msg = Msg;
    object.Flush = Flush;
    Enqueue(std::move(object));
}

void TmkLogFile::Log(const QString& Msg, QIODevice& Stream)
{
    TLogObject object;
    object.Msg = Msg;
    // Read on the caller's thread, so the device need not outlive this call.
    object.Stream = Stream.readAll();
    // A separate flag, because an empty stream still gets its start and end markers.
    object.HasStream = true;
    object.Flush = true;
    Enqueue(std::move(object));
}

void TmkLogFile::Log(const QString& Msg, const QStringList& Lines)
{
    TLogObject object;
    object.Msg = Msg;
    for (const QString& line : Lines) {
        object.Stream += line.toUtf8();
        object.Stream += "\r\n";
    }
    object.HasStream = true;
    object.Flush = true;
    Enqueue(std::move(object));
}

// Enqueue refuses records once the flag is set, so the queue can only shrink and the join ends. A
// repeated call, such as the destructor's after ShutdownLog, finds the thread finished and returns
// at once.
void TmkLogFile::Stop()
{
    {
        std::lock_guard guard(FQueueLock);
        FStopRequested = true;
    }
    FQueueSignal.notify_all();
    WaitFor();
}

void TmkLogFile::ClearLiveCache()
{
    std::lock_guard guard(FCacheLock);
    FLiveCache.clear();
}

void TmkLogFile::SetOnLog(TLogEvent Handler)
{
    // PublishLive calls the listener under this lock, so after this returns the previous handler
    // is no longer running.
    std::lock_guard guard(FCacheLock);
    FOnLog = std::move(Handler);
}

void TmkLogFile::SetImageSubfolder(const QString& Value)
{
    FImageSubfolder = WithSlash(Value.trimmed());
    if (!FPath.isEmpty() && !FImageSubfolder.isEmpty())
        QDir().mkpath(FPath + FImageSubfolder);
}

void TmkLogFile::Execute()
{
    {
        std::lock_guard guard(FQueueLock);
        FStarted = true;
    }
    FQueueSignal.notify_all();

    std::vector<TLogObject> batch;
    for (;;) {
        {
            std::unique_lock lock(FQueueLock);
            // The timeout ends the wait as well: three queued lines do not meet the condition, yet
            // they are taken at the next poll.
            FQueueSignal.wait_for(
                lock, WriterPollInterval, [this] { return FQueue.size() >= WakeWriterAt || FStopRequested; });
            if (FQueue.empty() && !FStopRequested)
                continue;
            if (FQueue.empty())
                break; // stop requested and everything before it written
            // The lock is held just for the exchange, so callers can queue during disk writes.
            // Both vectors keep their capacity and trade places.
            batch.swap(FQueue);
        }
        for (const TLogObject& object : batch) {
            const QDateTime stamp = ToLocal(object.TimeStamp);
            WriteObject(object, stamp);
            PublishLive(stamp, object.Msg);
        }
        // One write and at most one sync per batch keeps a burst cheap while every line still
        // reaches the disk before the writer sleeps again.
        WritePending();
        batch.clear();
    }
    WritePending();
}

void TmkLogFile::PublishLive(const QDateTime& Stamp, const QString& Msg)
{
    // Turning the live cache off silences the listener too.
    if (!FUseLiveCache)
        return;
    try {
        std::lock_guard guard(FCacheLock);
        const int limit = FLiveCacheCount;
        if (limit > 0) {
            FLiveCache.append(TLiveEntry { Stamp, Msg });
            // A loop, because the limit can be lowered at run time: with 100 entries and a new
            // limit of 10, this append makes 101 and 91 are removed.
            while (FLiveCache.size() > limit)
                FLiveCache.removeFirst();
        }
        // Runs on the writer thread with FCacheLock held, so a listener must not call Lock,
        // ClearLiveCache or SetOnLog.
        if (FOnLog)
            FOnLog(Stamp, Msg);
    } catch (...) {
        // A failing listener must not stop the log.
    }
}

void TmkLogFile::WriteObject(const TLogObject& Object, const QDateTime& Stamp)
{
    if (!SelectFile(Stamp) || FFileFull)
        return;
    const QString stamp = Stamp.toString(QStringLiteral("dd-MM-yy hh:mm:ss.zzz")) + QStringLiteral(": ");
    const QString line = stamp + Object.Msg + QStringLiteral("\r\n");
    if (FUseDebugString)
        qDebug().noquote() << line.trimmed();
    QByteArray bytes = line.toUtf8();
    if (Object.HasStream) {
        bytes += "[OBJECT START]\r\n";
        bytes += Object.Stream;
        bytes += "\r\n[OBJECT END]\r\n";
    }
    // A flood of messages must not fill the disk the lists and the as-run log are saved on.
    const qint64 bound = FFileBound;
    if (FLogRotation != lrSize && bound > 0
        && FFileSize + FPending.size() + bytes.size() + LastLineRoom > bound) {
        FFileFull = true;
        FPending += (stamp
            + QStringLiteral(
                "*** This log file reached its bound of %1 MB: later messages of this file are not "
                "written")
                  .arg(bound / (1024 * 1024))
            + QStringLiteral("\r\n"))
                        .toUtf8();
        FPendingFlush = true;
        return;
    }
    FPending += bytes;
    FPendingFlush = FPendingFlush || Object.Flush;
    if (FLogRotation == lrSize && FFileSize + FPending.size() > FMaxSize) {
        WritePending();
        FCurrentName.clear();
    }
}

void TmkLogFile::WritePending()
{
    if (FFile < 0) {
        FPending.clear();
        FPendingFlush = false;
        return;
    }
    const char* data = FPending.constData();
    qsizetype left = FPending.size();
    while (left > 0) {
        // May accept fewer bytes than asked, hence the loop.
        const ssize_t written = ::write(FFile, data, size_t(left));
        if (written <= 0)
            break; // disk full or the like: the rest is lost
        data += written;
        left -= written;
        FFileSize += written;
    }
    if (FPendingFlush)
        ::fdatasync(FFile);
    FPending.clear();
    FPendingFlush = false;
}

void TmkLogFile::CloseFile()
{
    WritePending();
    if (FFile >= 0)
        ::close(FFile);
    FFile = -1;
}

// With base name "app", 5 March 2024 gives "app-05-03-2024" daily and "app-2024-03" monthly. The
// other two fixed cases return "app", and SelectFile adds any size suffix.
QString TmkLogFile::WantedName(const QDateTime& Stamp) const
{
    const QDate date = Stamp.date();
    switch (FLogRotation) {
    case lrDaily:
        return FBaseName + QLatin1Char('-') + date.toString(QStringLiteral("dd-MM-yyyy"));
    case lrWeekly:
        return FBaseName + QLatin1Char('-') + QString::number(date.weekNumber()) + QLatin1Char('-')
            + QString::number(date.year());
    case lrMonthly:
        return FBaseName + QLatin1Char('-') + date.toString(QStringLiteral("yyyy-MM"));
    case lrNone:
    case lrSize:
        break;
    }
    return FBaseName;
}

bool TmkLogFile::SelectFile(const QDateTime& Stamp)
{
    const QString wanted = WantedName(Stamp);
    if (wanted == FCurrentName)
        return FFile >= 0;
    CloseFile();
    // Recorded before opening: when the file cannot be opened, later messages for the same name
    // are dropped without retrying.
    FCurrentName = wanted;
    if (!QDir().mkpath(FPath))
        return false;
    QString fullName = FPath + wanted + FExtension;
    if (FLogRotation == lrSize && QFileInfo(fullName).size() > FMaxSize) {
        for (int n = 1;; ++n) {
            const QString candidate = FPath + wanted + QLatin1Char('_') + QString::number(n) + FExtension;
            if (!QFileInfo::exists(candidate)) {
                fullName = candidate;
                break;
            }
        }
    }
    FFile = ::open(QFile::encodeName(fullName).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (FFile < 0)
        return false;
    FFileSize = ::lseek(FFile, 0, SEEK_END);
    // Full from an earlier run of the same day: its last line says so already.
    const qint64 bound = FFileBound;
    FFileFull = FLogRotation != lrSize && bound > 0 && FFileSize + LastLineRoom >= bound;
    if (FLogRotation != lrNone)
        Prune();
    if (FFileSize == 0) {
        FPending += (QStringLiteral("*** ") + FBaseName + QLatin1Char(' ') + FVersionString
            + QStringLiteral(" started @ ") + FStartTime.toString(QStringLiteral("dd-MM-yy hh:mm:ss"))
            + QStringLiteral("\r\n"))
                        .toLocal8Bit();
    }
    return true;
}

void TmkLogFile::Prune()
{
    if (FMaxFiles <= 0)
        return;
    // Matches by extension alone, whatever the base name.
    QFileInfoList files = QDir(FPath).entryInfoList({ QLatin1Char('*') + FExtension }, QDir::Files);
    if (files.size() <= FMaxFiles)
        return;
    // Creation time where the file system keeps it, else the last status change.
    const auto created = [](const QFileInfo& Info) {
        const QDateTime birth = Info.birthTime();
        return birth.isValid() ? birth : Info.metadataChangeTime();
    };
    std::stable_sort(files.begin(), files.end(),
        [&](const QFileInfo& A, const QFileInfo& B) { return created(A) < created(B); });
    // With 12 files and a limit of 10, the two oldest are removed.
    const qsizetype excess = files.size() - FMaxFiles;
    for (qsizetype i = 0; i < excess; ++i)
        QFile::remove(files[i].absoluteFilePath());
}

// The process-wide log. A log that was shut down is kept until the process ends, so a thread
// that read the pointer just before the shutdown still talks to a live (stopped) object.
namespace {
std::atomic<TmkLogFile*> GProcessLog { nullptr };
std::mutex GProcessLogLock;
std::vector<std::unique_ptr<TmkLogFile>>& RetiredLogs()
{
    static std::vector<std::unique_ptr<TmkLogFile>> retired;
    return retired;
}
} // namespace

bool InitLog(const QString& Path, const QString& BaseName, const QString& VersionString,
    TLogRotation LogRotation, qint64 MaxFiles, qint64 MaxSize, bool UseDebugString)
{
    std::lock_guard guard(GProcessLogLock);
    if (GProcessLog)
        return false;
    auto* log = new TmkLogFile(Path, BaseName, VersionString, LogRotation, MaxFiles, MaxSize, "LogFile");
    log->SetUseDebugString(UseDebugString);
    log->WaitForStart();
    // Published last, so threads calling Log find a configured, running log.
    GProcessLog = log;
    return true;
}

void Log(const QString& Msg)
{
    if (TmkLogFile* log = GProcessLog.load(std::memory_order_acquire))
        log->Log(Msg, true);
}

void Log(const QString& Msg, const QStringList& Lines)
{
    if (TmkLogFile* log = GProcessLog.load(std::memory_order_acquire))
        log->Log(Msg, Lines);
}

void ShutdownLog()
{
    std::lock_guard guard(GProcessLogLock);
    // Cleared before the drain, so new calls find no log while Stop writes out the queue.
    TmkLogFile* log = GProcessLog.exchange(nullptr);
    if (!log)
        return;
    log->Stop();
    RetiredLogs().emplace_back(log);
}

TmkLogFile* ProcessLog()
{
    return GProcessLog.load(std::memory_order_acquire);
}
