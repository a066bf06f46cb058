#include "gvengine/TgvEngine.h"

#include <QDir>
#include <QSettings>

TgvEngineSettings TgvEngineSettings::FromApplicationFolder(const QString& Folder)
{
    const QDir home(Folder);
    TgvEngineSettings settings;
    // The substitute engine ships with the program, so it reports the program's version.
    settings.Major = GVENGINE_VERSION_MAJOR;
    settings.Minor = GVENGINE_VERSION_MINOR;
    settings.Build = GVENGINE_VERSION_BUILD;
    settings.ProjectFile = home.filePath(QStringLiteral("Engine/Project.xml"));
    QSettings ini(home.filePath(QStringLiteral("Engine/Engine.ini")), QSettings::IniFormat);
    if (ini.contains(QStringLiteral("Project")))
        settings.ProjectFile = home.absoluteFilePath(ini.value(QStringLiteral("Project")).toString());
    const QStringList version = ini.value(QStringLiteral("Version")).toString().split(QLatin1Char('.'));
    if (version.size() == 3) {
        settings.Major = version[0].toInt();
        settings.Minor = version[1].toInt();
        settings.Build = version[2].toInt();
    }
    settings.ClockRunning = ini.value(QStringLiteral("Clock"), true).toBool();
    if (ini.value(QStringLiteral("SharedOutput"), true).toBool())
        settings.SharedOutputFolder = Folder;
    return settings;
}

gvPtr<IgvEngine> CogvEngine::Create(const TgvEngineSettings& Settings)
{
    return gvPtr<IgvEngine>(new TgvEngine(Settings));
}
