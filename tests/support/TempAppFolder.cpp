/*
 * Redirects GVTALLIS_HOME to a temporary directory for the lifetime of one object, with file
 * helpers that resolve names against that directory. The constructor saves the old value before it
 * overwrites it, and the destructor puts it back. The variable belongs to the whole process, so
 * nested objects must go in reverse order of creation.
 */
#include "tests/support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gvtest {

TempAppFolder::TempAppFolder()
    : FPreviousHome(qgetenv("GVTALLIS_HOME"))
    , FHadPreviousHome(qEnvironmentVariableIsSet("GVTALLIS_HOME"))
{
    qputenv("GVTALLIS_HOME", FDir.path().toUtf8());
}

TempAppFolder::~TempAppFolder()
{
    // An unset and an empty variable both read back as an empty array, so the flag tells them
    // apart.
    if (FHadPreviousHome)
        qputenv("GVTALLIS_HOME", FPreviousHome);
    else
        qunsetenv("GVTALLIS_HOME");
}

QString TempAppFolder::Path() const
{
    return FDir.path() + QLatin1Char('/');
}

QString TempAppFolder::FilePath(const QString& Relative) const
{
    return Path() + Relative;
}

bool TempAppFolder::WriteFile(const QString& Relative, const QByteArray& Bytes) const
{
    const QString path = FilePath(Relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(Bytes) == Bytes.size();
}

QByteArray TempAppFolder::ReadFile(const QString& Relative) const
{
    QFile file(FilePath(Relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempAppFolder::Exists(const QString& Relative) const
{
    return QFileInfo::exists(FilePath(Relative));
}

} // namespace gvtest

bool gvtest::TempAppFolder::UseDemoEngine(bool ClockRunning) const
{
    // Both values go into one arg() call, so a percent sign in the directory is not taken for a
    // placeholder.
    return WriteFile(QStringLiteral("Engine/Engine.ini"),
        QStringLiteral("Project=%1/Engine/Project.xml\nClock=%2\n")
            .arg(QStringLiteral(GV_DEMO_DIR), ClockRunning ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8());
}
