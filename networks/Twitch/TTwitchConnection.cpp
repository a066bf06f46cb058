#include "networks/Twitch/TTwitchConnection.h"

#include "networks/Twitch/IrcMessage.h"
#include "networks/Twitch/TwitchChatReader.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

TTwitchConnection::TTwitchConnection(TTwitchSettings Settings, TDeliver Deliver, TReport Report)
    : FSettings(std::move(Settings))
    , FDeliver(std::move(Deliver))
    , FReport(std::move(Report))
    , FReading(FSettings.StripHttp, FSettings.StripNonAscii)
{
}

TTwitchConnection::~TTwitchConnection() = default;

void TTwitchConnection::Start()
{
    FStopped = false;
    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, [this] { Connect(); });
    FSilenceTimer = new QTimer(this);
    FSilenceTimer->setSingleShot(true);
    FSilenceTimer->setInterval(SilenceLimitMs);
    connect(
        FSilenceTimer, &QTimer::timeout, this, [this] { OnLost(QStringLiteral("the server fell silent")); });
    Connect();
}

void TTwitchConnection::Stop()
{
    FStopped = true;
    delete FRetryTimer;
    FRetryTimer = nullptr;
    delete FSilenceTimer;
    FSilenceTimer = nullptr;
    DropTransport();
}

void TTwitchConnection::DropTransport()
{
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket->deleteLater();
        FSocket = nullptr;
    }
    if (FWebSocket) {
        FWebSocket->disconnect(this);
        FWebSocket->abort();
        FWebSocket->deleteLater();
        FWebSocket = nullptr;
    }
}

void TTwitchConnection::Connect()
{
    if (FStopped)
        return;
    DropTransport();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!FSettings.ExtraCaCertificates.isEmpty())
        config.addCaCertificates(FSettings.ExtraCaCertificates);
    FSilenceTimer->start();
    if (FSettings.WebSocket) {
        FWebSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        FWebSocket->setSslConfiguration(config);
        connect(FWebSocket, &QWebSocket::connected, this, [this] { OnEncrypted(); });
        connect(FWebSocket, &QWebSocket::textMessageReceived, this,
            [this](const QString& Text) { OnFrame(Text); });
        // Qt 6.4 names the signal "error".
        connect(FWebSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this] { OnLost(FWebSocket->errorString()); });
        connect(FWebSocket, &QWebSocket::disconnected, this,
            [this] { OnLost(QStringLiteral("the server closed the connection")); });
        QUrl url;
        url.setScheme(QStringLiteral("wss"));
        url.setHost(FSettings.Host);
        url.setPort(FSettings.Port);
        url.setPath(QStringLiteral("/"));
        FWebSocket->open(url);
        return;
    }
    FSocket = new QSslSocket(this);
    FSocket->setSslConfiguration(config);
    connect(FSocket, &QSslSocket::encrypted, this, [this] { OnEncrypted(); });
    connect(FSocket, &QSslSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this] { OnLost(FSocket->errorString()); });
    connect(FSocket, &QAbstractSocket::disconnected, this,
        [this] { OnLost(QStringLiteral("the server closed the connection")); });
    FSocket->connectToHostEncrypted(FSettings.Host, FSettings.Port);
}

void TTwitchConnection::OnEncrypted()
{
    Send("CAP REQ :twitch.tv/tags twitch.tv/commands");
    if (!FSettings.Token.isEmpty())
        Send("PASS oauth:" + FSettings.Token.toUtf8());
    Send("NICK " + FSettings.Nick.toUtf8());
    Send("JOIN #" + FSettings.Channel.toUtf8());
}

void TTwitchConnection::Send(const QByteArray& Line)
{
    if (FSocket)
        FSocket->write(Line + "\r\n");
    else if (FWebSocket)
        FWebSocket->sendTextMessage(QString::fromUtf8(Line));
}

void TTwitchConnection::OnReadyRead()
{
    std::vector<TChatEvent> events;
    while (FSocket && FSocket->canReadLine()) {
        const QByteArray line = FSocket->readLine(MaxLineBytes + 2);
        FSilenceTimer->start();
        Handle(line, events);
    }
    if (!events.empty())
        FDeliver(std::move(events));
    if (FSocket && !FSocket->canReadLine() && FSocket->bytesAvailable() > MaxLineBytes)
        OnLost(QStringLiteral("the server sent a line longer than %1 bytes").arg(MaxLineBytes));
}

void TTwitchConnection::OnFrame(const QString& Text)
{
    FSilenceTimer->start();
    std::vector<TChatEvent> events;
    for (const QString& line : Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        Handle(line.toUtf8(), events);
        if (!FWebSocket)
            break; // RECONNECT closed it
    }
    if (!events.empty())
        FDeliver(std::move(events));
}

void TTwitchConnection::Handle(const QByteArray& Line, std::vector<TChatEvent>& Events)
{
    TIrcMessage message;
    if (!ParseIrcLine(Line, message))
        return;
    if (message.Is(u"PING")) {
        Send("PONG :" + message.Params.value(0).toUtf8());
        FReport(tsAlive, QString());
    } else if (message.Is(u"RECONNECT")) {
        FReconnectNow = true;
        OnLost(QString());
    } else if (message.Is(u"JOIN") && message.Nick().compare(FSettings.Nick, Qt::CaseInsensitive) == 0) {
        FRetryMs = FirstRetryMs;
        FReport(tsJoined, QString());
    } else if (message.Is(u"NOTICE") && message.Params.value(0) == u"*") {
        // Before the login: the server refuses it ("Login authentication failed") and closes.
        FReport(tsFailed,
            QStringLiteral("the server refused the login: %1 (check the OAuth token)")
                .arg(message.Params.value(1)));
    } else if (message.Is(u"CAP") && message.Params.value(1) == u"NAK") {
        FReport(tsFailed, QStringLiteral("the server refused the tags and commands capabilities"));
    } else {
        ReadTwitchMessage(message, FReading, Events);
    }
}

void TTwitchConnection::OnLost(const QString& Reason)
{
    if (FStopped || FRetryTimer->isActive())
        return;
    FSilenceTimer->stop();
    DropTransport();
    if (std::exchange(FReconnectNow, false)) {
        FRetryMs = FirstRetryMs;
        FRetryTimer->start(0);
        return;
    }
    FReport(tsFailed, QStringLiteral("%1; connecting again in %2 s").arg(Reason).arg(FRetryMs / 1000));
    FRetryTimer->start(FRetryMs);
    FRetryMs = qMin(FRetryMs * 2, LastRetryMs);
}
