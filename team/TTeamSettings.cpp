#include "team/TTeamSettings.h"

#include "foundation/AppFolder.h"
#include "foundation/TFeedSecretStore.h"
#include "foundation/TmkLogFile.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString PasswordKey = QStringLiteral("team-database-password");

TFeedSecretStore SecretStore()
{
    return TFeedSecretStore(ApplicationFolder() + QStringLiteral("TeamSecrets.json"));
}

} // namespace

QString TTeamSettings::DefaultSeat()
{
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("seat") : name;
}

std::vector<std::pair<QByteArray, QByteArray>> TTeamSettings::ConnectionParameters() const
{
    std::vector<std::pair<QByteArray, QByteArray>> parameters;
    // With expand_dbname a URI in "dbname" is read for its parts; the fields come first so it wins.
    if (!Host.isEmpty())
        parameters.emplace_back("host", Host.toUtf8());
    parameters.emplace_back("port", QByteArray::number(Port));
    if (!User.isEmpty())
        parameters.emplace_back("user", User.toUtf8());
    if (!TlsMode.isEmpty())
        parameters.emplace_back("sslmode", TlsMode.toUtf8());
    if (!Password.isEmpty())
        parameters.emplace_back("password", Password.toUtf8());
    parameters.emplace_back("dbname", Uri.trimmed().isEmpty() ? Database.toUtf8() : Uri.trimmed().toUtf8());
    parameters.emplace_back("application_name", QByteArrayLiteral("gvTallis"));
    // A dead server or a cut cable is noticed within seconds, not at the next write.
    parameters.emplace_back("connect_timeout", QByteArrayLiteral("5"));
    parameters.emplace_back("keepalives_idle", QByteArrayLiteral("5"));
    parameters.emplace_back("keepalives_interval", QByteArrayLiteral("2"));
    parameters.emplace_back("keepalives_count", QByteArrayLiteral("3"));
    return parameters;
}

QString TTeamSettings::Describe() const
{
    if (!Uri.trimmed().isEmpty())
        return QUrl(Uri.trimmed()).toDisplayString(QUrl::RemovePassword);
    return QStringLiteral("%1:%2/%3")
        .arg(Host.isEmpty() ? QStringLiteral("localhost") : Host)
        .arg(Port)
        .arg(Database);
}

QString TTeamSettings::FileName()
{
    return ApplicationFolder() + QStringLiteral("Team.json");
}

TTeamSettings TTeamSettings::Load()
{
    TTeamSettings settings;
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        Log(QStringLiteral("Team: %1 is damaged (%2); the team database stays off")
                .arg(FileName(), error.errorString()));
        return settings;
    }
    settings.Enabled = json.value(QStringLiteral("enabled")).toBool();
    settings.Host = json.value(QStringLiteral("host")).toString();
    settings.Port = json.value(QStringLiteral("port")).toInt(5432);
    settings.Database = json.value(QStringLiteral("database")).toString();
    settings.User = json.value(QStringLiteral("user")).toString();
    settings.TlsMode = json.value(QStringLiteral("tls")).toString(settings.TlsMode);
    settings.Uri = json.value(QStringLiteral("uri")).toString();
    settings.Seat = json.value(QStringLiteral("seat")).toString();
    settings.Password = SecretStore().Read(PasswordKey);
    return settings;
}

bool TTeamSettings::Save() const
{
    const QJsonObject json { { QStringLiteral("enabled"), Enabled }, { QStringLiteral("host"), Host },
        { QStringLiteral("port"), Port }, { QStringLiteral("database"), Database },
        { QStringLiteral("user"), User }, { QStringLiteral("tls"), TlsMode },
        { QStringLiteral("uri"), QUrl(Uri).toString(QUrl::RemovePassword) },
        { QStringLiteral("seat"), Seat } };
    QSaveFile file(FileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 || !file.commit()) {
        Log(QStringLiteral("Team: cannot save %1: %2").arg(FileName(), file.errorString()));
        return false;
    }
    // A password in the URI goes to the credential store with the other one, never into the file.
    const QString password = Password.isEmpty() ? QUrl(Uri).password() : Password;
    SecretStore().Write(PasswordKey, password);
    return true;
}
