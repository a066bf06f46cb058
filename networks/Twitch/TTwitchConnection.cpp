#include "networks/Twitch/TTwitchConnection.h"

#include "networks/Twitch/IrcMessage.h"
#include "networks/Twitch/TwitchChatReader.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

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
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        delete FSocket;
        FSocket = nullptr;
    }
}

void TTwitchConnection::Connect()
{
    if (FStopped)
        return;
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket->deleteLater();
    }
    FSocket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!FSettings.ExtraCaCertificates.isEmpty())
        config.addCaCertificates(FSettings.ExtraCaCertificates);
    FSocket->setSslConfiguration(config);
    connect(FSocket, &QSslSocket::encrypted, this, [this] { OnEncrypted(); });
    connect(FSocket, &QSslSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this] { OnLost(FSocket->errorString()); });
    connect(FSocket, &QAbstractSocket::disconnected, this,
        [this] { OnLost(QStringLiteral("the server closed the connection")); });
    FSilenceTimer->start();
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

void TTwitchConnection::Handle(const QByteArray& Line, std::vector<TChatEvent>& Events)
{
    TIrcMessage message;
    if (!ParseIrcLine(Line, message))
        return;
    const QString& command = message.Command;
    if (command == u"PING") {
        Send("PONG :" + message.Params.value(0).toUtf8());
        FReport(tsAlive, QString());
    } else if (command == u"RECONNECT") {
        FReconnectNow = true;
        FSocket->abort();
    } else if (command == u"JOIN" && message.Nick().compare(FSettings.Nick, Qt::CaseInsensitive) == 0) {
        FRetryMs = FirstRetryMs;
        FReport(tsJoined, QString());
    } else if (command == u"NOTICE" && message.Params.value(0) == u"*") {
        // Before the login: the server refuses it ("Login authentication failed") and closes.
        FReport(tsFailed,
            QStringLiteral("the server refused the login: %1 (check the OAuth token)")
                .arg(message.Params.value(1)));
    } else if (command == u"CAP" && message.Params.value(1) == u"NAK") {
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
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
    }
    if (std::exchange(FReconnectNow, false)) {
        FRetryMs = FirstRetryMs;
        FRetryTimer->start(0);
        return;
    }
    FReport(tsFailed, QStringLiteral("%1; connecting again in %2 s").arg(Reason).arg(FRetryMs / 1000));
    FRetryTimer->start(FRetryMs);
    FRetryMs = qMin(FRetryMs * 2, LastRetryMs);
}
