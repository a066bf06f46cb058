#include "content/TSaveStatus.h"

#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

void TSaveStatus::Saved(const QString& Path)
{
    FLastSaved.insert(Path, QDateTime::currentDateTime());
    // A file written into a folder shows that the folder can be written again.
    const QString folder = QDir::toNativeSeparators(QFileInfo(Path).absolutePath() + u'/');
    if (Forget(Path) | Forget(folder))
        emit Changed();
}

bool TSaveStatus::Forget(const QString& Path)
{
    if (!FProblems.remove(Path))
        return false;
    FOrder.removeAll(Path);
    Log(QStringLiteral("%1 can be written again").arg(Path));
    return true;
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
