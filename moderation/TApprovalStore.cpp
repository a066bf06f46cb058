#include "moderation/TApprovalStore.h"

#include "content/TListFileSaver.h"
#include "foundation/AppFolder.h"
#include "foundation/Csv.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TmkLogFile.h"

#include <algorithm>

namespace {

const char* const DecisionNames[] = { "approved", "pending", "rejected" };

// Other spellings ("Rejected", " rejected") are read too.
std::optional<TApproval> ApprovalNamed(const QString& Name)
{
    const QString name = Name.trimmed();
    for (int i = 0; i < 3; ++i)
        if (name.compare(QLatin1String(DecisionNames[i]), Qt::CaseInsensitive) == 0)
            return TApproval(i);
    return std::nullopt;
}

// The time the file was written with, or another common format; invalid when none fits.
QDateTime TimeNamed(const QString& Text)
{
    const QString text = Text.trimmed();
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::RFC2822Date);
    for (const char* format : { "yyyy-MM-dd HH:mm:ss", "dd.MM.yyyy HH:mm:ss", "dd/MM/yyyy HH:mm:ss" }) {
        if (when.isValid())
            break;
        when = QDateTime::fromString(text, QLatin1String(format));
        when.setTimeSpec(Qt::UTC);
    }
    return when;
}

// Item IDs are printable ASCII; anything else in the ID field is not a decision.
bool PlausibleID(const QString& ID)
{
    if (ID.isEmpty() || ID.size() > 1024)
        return false;
    return std::all_of(
        ID.begin(), ID.end(), [](QChar C) { return C.unicode() > 0x20 && C.unicode() < 0x7f; });
}

QString Key(const QString& ID)
{
    return ID.toCaseFolded();
}

QStringList Fields(const QString& ID, TApproval Approval, const QDateTime& When)
{
    return { ID, QString::fromLatin1(DecisionNames[Approval]), When.toString(Qt::ISODateWithMs) };
}

// The fields of one line; Clean false when its quotes do not pair. No field of the file holds a
// line break, so a quote left open ends with its line instead of swallowing the decisions after it.
QStringList LineFields(const QByteArray& Line, bool& Clean)
{
    Clean = true;
    if (!Line.contains('"'))
        return QString::fromUtf8(Line).split(QLatin1Char(','));
    const QList<QStringList> records = CsvRecords(Line + "\r\n");
    if (records.size() == 1)
        return records.front();
    Clean = false;
    return QString::fromUtf8(Line).remove(QLatin1Char('"')).split(QLatin1Char(','));
}

} // namespace

TApprovalStore::TApprovalStore(TSaveStatus* Status)
    : FSaver(std::make_unique<TListFileSaver>(
        &TApprovalStore::FileName, [this] { return std::make_unique<TBytesSnapshot>(Content()); }, Status,
        QByteArrayLiteral("ApprovalsSave")))
{
}

TApprovalStore::~TApprovalStore()
{
    if (FSaver->Pending())
        FSaver->SaveNow();
}

QString TApprovalStore::FileName()
{
    return ApplicationFolder() + QStringLiteral("Approvals.csv");
}

void TApprovalStore::Load()
{
    FDecisions.clear();
    FFile.close();
    QFile file(FileName());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("Approvals: %1 cannot be read (%2)").arg(FileName(), file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime oldest = now.addDays(-RetentionDays);
    int lines = 0;
    QList<int> damaged;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArray line = data.mid(start, end - start);
        // Every decision is written with its line end: a line without one was cut short.
        const bool cut = end == data.size();
        start = end + 1;
        ++lines;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        bool clean = true;
        const QStringList fields = LineFields(line, clean);
        const QString id = fields.value(0).trimmed();
        std::optional<TApproval> approval = ApprovalNamed(fields.value(1));
        QDateTime when = TimeNamed(fields.value(2));
        if (cut || !clean || fields.size() != 3 || !approval || !when.isValid())
            damaged << lines;
        // A line is a decision when its ID and its decision or its time can be read. One whose
        // decision cannot be read may have been a rejection: the post stays off air.
        if (!PlausibleID(id) || (!approval && !when.isValid()))
            continue;
        if (!when.isValid())
            when = now;
        if (when >= oldest)
            FDecisions.insert(Key(id), { approval.value_or(apRejected), when });
    }
    if (!damaged.isEmpty()) {
        QStringList numbers;
        for (int number : damaged.mid(0, 10))
            numbers << QString::number(number);
        TUnreadableFiles::SetAside(FileName(),
            QStringLiteral(
                "%1 of %2 lines cannot be read (line %3%4); a decision that cannot be read counts as "
                "a rejection until the operator decides again")
                .arg(damaged.size())
                .arg(lines)
                .arg(numbers.join(QStringLiteral(", ")),
                    damaged.size() > 10 ? QStringLiteral(", ...") : QString()));
    }
    // Old and overruled decisions go, so the file stays as small as the decisions it holds.
    if (!damaged.isEmpty() || lines > FDecisions.size())
        FSaver->SaveNow();
}

std::optional<TApproval> TApprovalStore::Decision(const QString& ID) const
{
    const auto at = FDecisions.constFind(Key(ID));
    if (at == FDecisions.constEnd())
        return std::nullopt;
    return at->Approval;
}

bool TApprovalStore::Record(const QString& ID, TApproval Decision)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FDecisions.insert(Key(ID), { Decision, now });
    // While the file is written anew, appending to it would write into the copy being replaced.
    if (FSaver->Pending()) {
        FSaver->MarkChanged();
        return false;
    }
    if (!FFile.isOpen()) {
        FFile.setFileName(FileName());
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            RewriteLater(FFile.errorString());
            return false;
        }
    }
    const QByteArray line = CsvRecord(Fields(ID, Decision, now));
    if (FFile.write(line) != line.size() || !FFile.flush()) {
        RewriteLater(FFile.errorString());
        return false;
    }
    return true;
}

void TApprovalStore::RewriteLater(const QString& Reason)
{
    // A line cut short stays in the old file only: the new one is written whole.
    FFile.close();
    FSaver->Failed(Reason);
}

QByteArray TApprovalStore::Content() const
{
    QByteArray content;
    for (auto it = FDecisions.cbegin(); it != FDecisions.cend(); ++it)
        content += CsvRecord(Fields(it.key(), it->Approval, it->When));
    return content;
}
