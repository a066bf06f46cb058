#include "networks/Twitch/TTwitchSource.h"

#include "foundation/TmkLogFile.h"
#include "networks/Twitch/TTwitchConnection.h"

#include <QRandomGenerator>
#include <QSslCertificate>
#include <QUrl>

namespace {

TNetworkKind TwitchKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("Twitch"), QStringLiteral("Twitch Chat"), 1, 99999, nullptr };
    // Only how often a stopped connection is started again: messages arrive as they are sent.
    kind.DefaultRate = 300;
    kind.DefaultAddress = QStringLiteral("irc.chat.twitch.tv:6697");
    kind.AddressCaption = QStringLiteral("Server:");
    kind.Credential = QStringLiteral("the OAuth token");
    kind.Settings = {
        { QStringLiteral("channel"), QStringLiteral("Channel:"), TNetworkSetting::skText, QString() },
        { QStringLiteral("login"), QStringLiteral("Login (with a token):"), TNetworkSetting::skText,
            QString() },
        { QStringLiteral("token"), QStringLiteral("OAuth token (optional):"), TNetworkSetting::skSecret,
            QString() },
        { QStringLiteral("cacert"), QStringLiteral("Extra CA certificate (PEM file):"),
            TNetworkSetting::skText, QString() },
    };
    return kind;
}

// "host:port", "ircs://host:port", "wss://host:port" (the WebSocket endpoint) or a bare host.
QUrl ServerAddress(const QString& Text)
{
    const QString text = Text.trimmed();
    return QUrl(text.contains(QStringLiteral("://")) ? text : QStringLiteral("ircs://") + text);
}

} // namespace

TTwitchSource::TTwitchSource()
    : TChatSource(TwitchKind())
{
    FThread.setObjectName(QStringLiteral("TwitchChat"));
}

TTwitchSource::~TTwitchSource()
{
    Disconnect();
}

QString TTwitchSource::RequestURL() const
{
    const QUrl server = ServerAddress(Config().URL());
    const bool webSocket = server.scheme() == u"wss";
    return QStringLiteral("%1://%2:%3/%4")
        .arg(webSocket ? QStringLiteral("wss") : QStringLiteral("ircs"), server.host())
        .arg(server.port(webSocket ? 443 : 6697))
        .arg(Setting(QStringLiteral("channel")).toString().trimmed());
}

void TTwitchSource::RefreshData()
{
    if (!FConnection)
        Connect();
}

void TTwitchSource::SetAutoRefresh(bool Enabled)
{
    TChatSource::SetAutoRefresh(Enabled);
    if (!Enabled)
        Disconnect();
}

bool TTwitchSource::Configure()
{
    const bool running = Connected();
    if (!TChatSource::Configure())
        return false;
    if (running) {
        Disconnect();
        Connect();
    }
    return true;
}

void TTwitchSource::Connect()
{
    QString channel = Setting(QStringLiteral("channel")).toString().trimmed().toLower();
    while (channel.startsWith(QLatin1Char('#')))
        channel.remove(0, 1);
    if (channel.isEmpty()) {
        ReportServiceProblem(QStringLiteral(
            "No channel is set: enter it in the data source's settings (Data Sources > Edit...)"));
        return;
    }
    const QUrl server = ServerAddress(Config().URL());
    TTwitchSettings settings;
    settings.Host = server.host();
    settings.WebSocket = server.scheme() == u"wss";
    settings.Port = quint16(server.port(settings.WebSocket ? 443 : 6697));
    settings.Channel = channel;
    settings.StripHttp = Config().StripHttp();
    settings.StripNonAscii = Config().StripNonAscii();
    QString token = Secret(QStringLiteral("token")).trimmed();
    if (token.startsWith(QStringLiteral("oauth:")))
        token.remove(0, 6);
    settings.Token = token;
    const QString login = Setting(QStringLiteral("login")).toString().trimmed().toLower();
    // The service's anonymous read-only login: "justinfan" and digits, no password.
    settings.Nick = !token.isEmpty() && !login.isEmpty()
        ? login
        : QStringLiteral("justinfan%1").arg(QRandomGenerator::global()->bounded(10000, 99999));
    const QString caFile = Setting(QStringLiteral("cacert")).toString().trimmed();
    if (!caFile.isEmpty()) {
        settings.ExtraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (settings.ExtraCaCertificates.isEmpty())
            Log(QStringLiteral("Data source \"%1\": no certificate could be read from \"%2\"")
                    .arg(DisplayName(), caFile));
    }
    QObject* handle = Handle();
    FConnection = std::make_unique<TTwitchConnection>(
        settings, [this](std::vector<TChatEvent> Events) { Deliver(std::move(Events)); },
        [this, handle](TTwitchStatus Status, const QString& Reason) {
            QMetaObject::invokeMethod(
                handle, [this, Status, Reason] { OnStatus(Status, Reason); }, Qt::QueuedConnection);
        },
        [this] { return Backlogged(); });
    FConnection->moveToThread(&FThread);
    FThread.start();
    QMetaObject::invokeMethod(
        FConnection.get(), [connection = FConnection.get()] { connection->Start(); }, Qt::QueuedConnection);
}

void TTwitchSource::Disconnect()
{
    if (!FConnection)
        return;
    QMetaObject::invokeMethod(
        FConnection.get(), [connection = FConnection.get()] { connection->Stop(); },
        Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
    FConnection.reset();
}

void TTwitchSource::OnStatus(int Status, const QString& Reason)
{
    switch (Status) {
    case tsJoined:
    case tsAlive:
        ReportNotModified();
        break;
    default:
        ReportServiceProblem(Reason);
    }
}
