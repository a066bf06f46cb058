/*
 * Finds the folders the program works from, formats its version and supplies a millisecond tick
 * count.
 */
#include "foundation/AppFolder.h"

#include "foundation/gvVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <ctime>

QString ApplicationFolder()
{
    QString folder = qEnvironmentVariable("GVTALLIS_HOME");
    // An empty GVTALLIS_HOME counts as not set.
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
        if (!QFileInfo(folder).isWritable() || !InstalledDataFolder().isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // cleanPath drops a trailing slash except for the root, which would otherwise become "//".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString InstalledDataFolder()
{
    const QString folder
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/gvtallis"));
    return QFileInfo(folder).isDir() ? folder + QLatin1Char('/') : QString();
}

QString FormatVersionText(int Major, int Minor, int Release, int Build)
{
    // Release shows only through the suffix: 2, 5, 0, 17 gives "2.5 build 17 beta".
    QString text = QStringLiteral("%1.%2 build %3").arg(Major).arg(Minor).arg(Build);
    if (Release == 0)
        text += QStringLiteral(" beta");
    return text;
}

QString VersionText()
{
    return FormatVersionText(GV_VERSION_MAJOR, GV_VERSION_MINOR, GV_VERSION_RELEASE, GV_VERSION_BUILD);
}

uint32_t GetTickCount32()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits and cut afterwards; the result wraps about every 49.7 days, so compare
    // two readings by unsigned subtraction.
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);
}
