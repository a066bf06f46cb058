#include "moderation/TApprovalStore.h"

#include "foundation/AppFolder.h"
#include "foundation/TmkLogFile.h"
#include "moderation/Csv.h"

#include <QSaveFile>

namespace {

const char* const DecisionNames[] = { "approved", "pending", "rejected" };

std::optional<TApproval> ApprovalNamed(const QString& Name)
{
    for (int i = 0; i < 3; ++i)
        if (Name == QLatin1String(DecisionNames[i]))
            return TApproval(i);
    return std::nullopt;
}

QString Key(const QString& ID)
{
    return ID.toCaseFolded();
}

QStringList Fields(const QString& ID, TApproval Approval, const QDateTime& When)
{
    return { ID, QString::fromLatin1(DecisionNames[Approval]), When.toString(Qt::ISODateWithMs) };
}

} // namespace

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
    const QList<QStringList> records = CsvRecords(file.readAll());
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-RetentionDays);
    for (const QStringList& record : records) {
        if (record.size() < 3 || record[0].isEmpty())
            continue;
        const std::optional<TApproval> approval = ApprovalNamed(record[1]);
        const QDateTime when = QDateTime::fromString(record[2], Qt::ISODateWithMs);
        if (approval && when.isValid() && when >= oldest)
            FDecisions.insert(Key(record[0]), { *approval, when });
    }
    // Old and overruled decisions go, so the file stays as small as the decisions it holds.
    if (records.size() > FDecisions.size())
        Rewrite();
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
    if (!FFile.isOpen()) {
        FFile.setFileName(FileName());
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            Log(QStringLiteral("Approvals: %1 cannot be written (%2)").arg(FileName(), FFile.errorString()));
            return false;
        }
    }
    const QByteArray line = CsvRecord(Fields(ID, Decision, now));
    if (FFile.write(line) != line.size() || !FFile.flush()) {
        Log(QStringLiteral("Approvals: %1 cannot be written (%2)").arg(FileName(), FFile.errorString()));
        FFile.close();
        return false;
    }
    return true;
}

bool TApprovalStore::Rewrite()
{
    QSaveFile file(FileName());
    if (file.open(QIODevice::WriteOnly)) {
        for (auto it = FDecisions.cbegin(); it != FDecisions.cend(); ++it)
            file.write(CsvRecord(Fields(it.key(), it->Approval, it->When)));
        if (file.commit())
            return true;
    }
    Log(QStringLiteral("Approvals: %1 cannot be written anew (%2)").arg(FileName(), file.errorString()));
    return false;
}
