#include "TSaveStatus.h"

#include "TmkLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <filesystem>

void TSaveStatus::Saved(const QString& Path)
{
    FLastSaved.insert(Path, QDateTime::currentDateTime());
    if (!FProblems.remove(Path))
        return;
    FOrder.removeAll(Path);
    Log(QStringLiteral("Saved %1 again").arg(Path));
    emit Changed();
}

void TSaveStatus::Failed(const QString& Path, const QString& Reason)
{
    auto found = FProblems.find(Path);
    if (found != FProblems.end() && found->Reason == Reason)
        return; // a save retried every second must not fill the log
    Log(QStringLiteral("Cannot save %1: %2").arg(Path, Reason));
    if (found == FProblems.end())
        FOrder << Path;
    FProblems.insert(Path, TProblem { Path, Reason, FLastSaved.value(Path) });
    emit Changed();
}

bool TSaveStatus::CheckFolder(const QString& Folder)
{
    QString reason;
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(Folder).toStdString(), error);
    if (error) {
        reason = QString::fromLocal8Bit(error.message());
    } else {
        QTemporaryFile probe(QDir(Folder).filePath(QStringLiteral(".write-test-XXXXXX")));
        if (!probe.open())
            reason = probe.errorString();
    }
    if (reason.isEmpty())
        return true;
    Failed(Folder, reason);
    return false;
}

QList<TSaveStatus::TProblem> TSaveStatus::Problems() const
{
    QList<TProblem> problems;
    for (const QString& path : FOrder)
        problems << FProblems.value(path);
    return problems;
}
