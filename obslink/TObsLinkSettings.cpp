#include "obslink/TObsLinkSettings.h"

#include "foundation/TFeedSecretStore.h"

#include <QDir>
#include <QSettings>

namespace {

const QString SecretKey = QStringLiteral("obs-websocket");

QString SettingsFile(const QString& Folder)
{
    return QDir(Folder).filePath(QStringLiteral("OBS.ini"));
}

// The program's secret store, with a fallback file of its own beside the settings.
TFeedSecretStore SecretStore(const QString& Folder)
{
    return TFeedSecretStore(QDir(Folder).filePath(QStringLiteral("ObsSecrets.json")));
}

} // namespace

TObsLinkSettings TObsLinkSettings::Load(const QString& ApplicationFolder)
{
    TObsLinkSettings settings;
    QSettings file(SettingsFile(ApplicationFolder), QSettings::IniFormat);
    settings.Enabled = file.value(QStringLiteral("OBS/Enabled"), false).toBool();
    settings.Host = file.value(QStringLiteral("OBS/Host"), settings.Host).toString().trimmed();
    if (settings.Host.isEmpty())
        settings.Host = TObsLinkSettings().Host;
    const int port = file.value(QStringLiteral("OBS/Port"), settings.Port).toInt();
    if (port > 0 && port <= 65535)
        settings.Port = port;
    if (settings.Enabled)
        settings.Password = SecretStore(ApplicationFolder).Read(SecretKey);
    return settings;
}

bool TObsLinkSettings::Save(const QString& ApplicationFolder) const
{
    QSettings file(SettingsFile(ApplicationFolder), QSettings::IniFormat);
    file.setValue(QStringLiteral("OBS/Enabled"), Enabled);
    file.setValue(QStringLiteral("OBS/Host"), Host);
    file.setValue(QStringLiteral("OBS/Port"), Port);
    file.sync();
    const bool secretStored
        = SecretStore(ApplicationFolder).Write(SecretKey, Password) != TFeedSecretStore::spNone
        || Password.isEmpty();
    return file.status() == QSettings::NoError && secretStored;
}
