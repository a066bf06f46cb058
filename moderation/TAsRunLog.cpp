#include "moderation/TAsRunLog.h"

#include "content/TSaveStatus.h"
#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "foundation/AtomicFile.h"
#include "foundation/Csv.h"
#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LocalFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

} // namespace

QStringList TAsRunEntry::Fields() const
{
    return { Time.toUTC().toString(Qt::ISODateWithMs), Time.toLocalTime().toString(LocalFormat), Event, Scene,
        Source, ItemID, Author, Text, TakenBy, Detail };
}

bool TAsRunEntry::FromFields(const QStringList& Fields, TAsRunEntry& Entry)
{
    if (Fields.size() != TAsRunLog::Header().size())
        return false;
    const QDateTime time = QDateTime::fromString(Fields[0], Qt::ISODateWithMs);
    if (!time.isValid())
        return false;
    Entry = { time.toUTC(), Fields[2], Fields[3], Fields[4], Fields[5], Fields[6], Fields[7], Fields[8],
        Fields[9] };
    return true;
}

const QStringList& TAsRunLog::Header()
{
    static const QStringList header { QStringLiteral("UTC"), QStringLiteral("Local"), QStringLiteral("Event"),
        QStringLiteral("Scene"), QStringLiteral("Data Source"), QStringLiteral("Item ID"),
        QStringLiteral("Author"), QStringLiteral("Text"), QStringLiteral("Taken By"),
        QStringLiteral("Detail") };
    return header;
}

QString TAsRunLog::FileName(QDate Day)
{
    return ApplicationFolder() + QStringLiteral("logs/asrun-") + Day.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".csv");
}

TAsRunLog::TAsRunLog(TSaveStatus* Status)
    : FStatus(Status)
{
    FRetryTimer.setInterval(RetryMs);
    QObject::connect(&FRetryTimer, &QTimer::timeout, [this] { WriteUnwritten(); });
}

TAsRunLog::~TAsRunLog()
{
    WriteUnwritten();
    if (!FUnwritten.empty())
        Log(QStringLiteral("As-run log: %1 entries could not be written before the program closed (%2)")
                .arg(FUnwritten.size())
                .arg(FFailure));
    CloseFile();
}

void TAsRunLog::CloseFile()
{
    if (FFile >= 0)
        ::close(FFile);
    FFile = -1;
}

int TAsRunLog::OpenFor(QDate Day)
{
    if (FFile >= 0 && FDay == Day)
        return 0;
    CloseFile();
    FDay = Day;
    QDir().mkpath(ApplicationFolder() + QStringLiteral("logs"));
    const QByteArray name = QFile::encodeName(FileName(Day));
    const int file = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return errno;
    FFile = file;
    struct stat info { };
    if (::fstat(FFile, &info) == 0 && info.st_size == 0) {
        if (const int error = WriteWhole(CsvRecord(Header()))) {
            CloseFile();
            return error;
        }
    }
    return 0;
}

int TAsRunLog::WriteWhole(const QByteArray& Bytes)
{
    struct stat info { };
    if (::fstat(FFile, &info) != 0)
        return errno;
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(FFile, Bytes.constData() + done, size_t(Bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A record cut short would glue onto the next one: the file goes back to where it was.
            if (done > 0 && ::ftruncate(FFile, info.st_size) != 0)
                Log(QStringLiteral("As-run log: a cut entry cannot be taken back (%1)")
                        .arg(SystemErrorText(errno)));
            return error;
        }
        done += n;
    }
    return 0;
}

bool TAsRunLog::WriteUnwritten()
{
    while (!FUnwritten.empty()) {
        const TRecord& record = FUnwritten.front();
        int error = OpenFor(record.Day);
        if (error == 0)
            error = WriteWhole(record.Line);
        if (error != 0) {
            CloseFile();
            ReportFailure(error);
            return false;
        }
        FUnwritten.pop_front();
        if (!FFailure.isEmpty())
            ++FLate;
    }
    FRetryTimer.stop();
    if (!FFailure.isEmpty()) {
        Log(QStringLiteral("As-run log: %1 is written again; %2 waiting entries were written, %3 lost")
                .arg(FileName(FDay))
                .arg(FLate)
                .arg(FDropped));
        if (FStatus)
            FStatus->Saved(QDir::toNativeSeparators(FileName(FDay)));
        FFailure.clear();
        FLate = 0;
    }
    return true;
}

void TAsRunLog::ReportFailure(int Error)
{
    const QString reason = SystemErrorText(Error);
    const QString path = QDir::toNativeSeparators(FileName(FUnwritten.front().Day));
    if (FFailure != reason)
        Log(QStringLiteral("As-run log: %1 cannot be written (%2); the entries wait in memory")
                .arg(path, reason));
    if (FDropped > FReportedDropped) {
        Log(QStringLiteral("As-run log: %1 waiting entries were dropped, the oldest first").arg(FDropped));
        FReportedDropped = FDropped;
    }
    FFailure = reason;
    if (FStatus)
        FStatus->Failed(path, reason);
    if (!FRetryTimer.isActive())
        FRetryTimer.start();
}

bool TAsRunLog::Append(const TAsRunEntry& Entry)
{
    // Behind the entries that wait, so the file keeps the order things happened in.
    FUnwritten.push_back({ Entry.Time.toLocalTime().date(), CsvRecord(Entry.Fields()) });
    if (FUnwritten.size() > size_t(MaxUnwritten)) {
        FUnwritten.pop_front();
        ++FDropped;
    }
    const bool written = WriteUnwritten();
    FEventLinks.Notify(evAsRunEntry, const_cast<TAsRunEntry*>(&Entry));
    return written;
}

QList<TAsRunEntry> TAsRunLog::ReadDay(QDate Day)
{
    QList<TAsRunEntry> entries;
    QFile file(FileName(Day));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QStringList& fields : CsvRecords(file.readAll())) {
        TAsRunEntry entry;
        if (TAsRunEntry::FromFields(fields, entry))
            entries << entry;
    }
    return entries;
}

QList<TAsRunEntry> TAsRunLog::Read(const QDateTime& From, const QDateTime& To)
{
    QList<TAsRunEntry> entries;
    if (!(From < To))
        return entries;
    // A day's file holds the entries of its local day.
    for (QDate day = From.toLocalTime().date(); day <= To.toLocalTime().date(); day = day.addDays(1))
        for (const TAsRunEntry& entry : ReadDay(day))
            if (entry.Time >= From && entry.Time < To)
                entries << entry;
    return entries;
}

bool TAsRunLog::Export(const QList<TAsRunEntry>& Entries, const QString& FileName, QString& Error)
{
    QSaveFile file(FileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(CsvRecord(Header()));
        for (const TAsRunEntry& entry : Entries)
            file.write(CsvRecord(entry.Fields()));
        if (file.commit())
            return true;
    }
    Error = file.errorString();
    return false;
}
