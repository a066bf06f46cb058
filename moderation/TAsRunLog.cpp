#include "moderation/TAsRunLog.h"

#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "foundation/TmkLogFile.h"
#include "moderation/Csv.h"

#include <QDir>
#include <QSaveFile>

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

bool TAsRunLog::OpenFor(QDate Day)
{
    if (FFile.isOpen() && FDay == Day)
        return true;
    FFile.close();
    FDay = Day;
    FFile.setFileName(FileName(Day));
    QDir().mkpath(ApplicationFolder() + QStringLiteral("logs"));
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (FFile.size() == 0) {
        const QByteArray header = CsvRecord(Header());
        if (FFile.write(header) != header.size() || !FFile.flush()) {
            FFile.close();
            return false;
        }
    }
    return true;
}

bool TAsRunLog::Append(const TAsRunEntry& Entry)
{
    const QByteArray line = CsvRecord(Entry.Fields());
    const bool written
        = OpenFor(Entry.Time.toLocalTime().date()) && FFile.write(line) == line.size() && FFile.flush();
    if (!written) {
        if (!FFailing)
            Log(QStringLiteral("As-run log: %1 cannot be written (%2)")
                    .arg(FFile.fileName(), FFile.errorString()));
        FFile.close();
    } else if (FFailing) {
        Log(QStringLiteral("As-run log: %1 is written again").arg(FFile.fileName()));
    }
    FFailing = !written;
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
