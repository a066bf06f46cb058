#include "team/TTeamJournal.h"

#include "foundation/AppFolder.h"
#include "foundation/TmkLogFile.h"

#include <QSaveFile>

#include <unistd.h>

TTeamJournal::TTeamJournal(const QString& FileName)
    : FFileName(FileName)
    , FFile(FileName)
{
}

QString TTeamJournal::DefaultFileName()
{
    return ApplicationFolder() + QStringLiteral("TeamJournal.jsonl");
}

void TTeamJournal::Load()
{
    FPending.clear();
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    int skipped = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (std::optional<TTeamRecord> record = TTeamRecord::FromLine(line)) {
            record->Offline = true;
            if (auto* decision = std::get_if<TModerationDecision>(&record->Content))
                decision->Offline = true;
            FPending << *record;
        } else {
            ++skipped;
        }
    }
    if (skipped)
        Log(QStringLiteral("Team: %1 line(s) of %2 were no record (cut by a crash?), skipped")
                .arg(skipped)
                .arg(FFileName));
    if (!FPending.isEmpty())
        Log(QStringLiteral("Team: %1 record(s) of an earlier run wait in %2")
                .arg(FPending.size())
                .arg(FFileName));
}

bool TTeamJournal::Append(const TTeamRecord& Record)
{
    FPending << Record;
    if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Log(QStringLiteral("Team: cannot open the journal %1: %2").arg(FFileName, FFile.errorString()));
        return false;
    }
    const QByteArray line = Record.ToLine() + '\n';
    if (FFile.write(line) != line.size() || !FFile.flush() || ::fdatasync(FFile.handle()) != 0) {
        Log(QStringLiteral("Team: cannot write the journal %1: %2").arg(FFileName, FFile.errorString()));
        return false;
    }
    return true;
}

void TTeamJournal::Confirmed(int Count)
{
    FPending.remove(0, qMin(Count, int(FPending.size())));
    if (!FPending.isEmpty()) {
        Rewrite();
        return;
    }
    if (FFile.isOpen() ? !FFile.resize(0) : !QFile::resize(FFileName, 0))
        if (QFile::exists(FFileName))
            Log(QStringLiteral("Team: cannot empty the journal %1; its records are stored once anyway")
                    .arg(FFileName));
}

void TTeamJournal::MarkOffline()
{
    for (TTeamRecord& record : FPending) {
        record.Offline = true;
        if (auto* decision = std::get_if<TModerationDecision>(&record.Content))
            decision->Offline = true;
    }
}

bool TTeamJournal::Rewrite()
{
    FFile.close();
    QSaveFile file(FFileName);
    bool written = file.open(QIODevice::WriteOnly);
    for (const TTeamRecord& record : FPending)
        written = written && file.write(record.ToLine() + '\n') >= 0;
    if (!written || !file.commit()) {
        Log(QStringLiteral("Team: cannot rewrite the journal %1: %2").arg(FFileName, file.errorString()));
        return false;
    }
    return true;
}
