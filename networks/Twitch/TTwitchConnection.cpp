#include "networks/Twitch/TTwitchConnection.h"

#include "networks/Twitch/IrcMessage.h"
#include "networks/Twitch/TwitchChatReader.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

TTwitchConnection::TTwitchConnection(
    TTwitchSettings Settings, TDeliver Deliver, TReport Report, TBacklogged Backlogged)
    : FSettings(std::move(Settings))
    , FDeliver(std::move(Deliver))
    , FReport(std::move(Report))
    , FBacklogged(std::move(Backlogged))
    , FReading(FSettings.StripHttp, FSettings.StripNonAscii)
{
}

TTwitchConnection::~TTwitchConnection() = default;

void TTwitchConnection::Start()
{
    FStopped = false;
    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    // The gap between connects is a promise: a coarse timer may fire up to 5 % early.
    FRetryTimer->setTimerType(Qt::PreciseTimer);
    connect(FRetryTimer, &QTimer::timeout, this, [this] { Connect(); });
    FSilenceTimer = new QTimer(this);
    FSilenceTimer->setSingleShot(true);
    FSilenceTimer->setInterval(SilenceLimitMs);
    connect(
        FSilenceTimer, &QTimer::timeout, this, [this] { OnLost(QStringLiteral("the server fell silent")); });
    FDeadlineTimer = new QTimer(this);
    FDeadlineTimer->setSingleShot(true);
    connect(FDeadlineTimer, &QTimer::timeout, this, [this] {
        OnLost(FEncrypted ? QStringLiteral("the server did not let the login join the channel within %1 s")
                                .arg(LoginDeadlineMs / 1000)
                          : QStringLiteral("the TLS handshake did not finish within %1 s")
                                .arg(HandshakeDeadlineMs / 1000));
    });
    FBacklogTimer = new QTimer(this);
    FBacklogTimer->setSingleShot(true);
    connect(FBacklogTimer, &QTimer::timeout, this, [this] { OnReadyRead(); });
    Connect();
}

void TTwitchConnection::Stop()
{
    FStopped = true;
    delete FRetryTimer;
    FRetryTimer = nullptr;
    delete FSilenceTimer;
    FSilenceTimer = nullptr;
    delete FDeadlineTimer;
    FDeadlineTimer = nullptr;
    delete FBacklogTimer;
    FBacklogTimer = nullptr;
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
    FSinceConnect.start();
    FSinceJoin.invalidate();
    FEncrypted = false;
    FInput.clear();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!FSettings.ExtraCaCertificates.isEmpty())
        config.addCaCertificates(FSettings.ExtraCaCertificates);
    FSilenceTimer->start();
    FDeadlineTimer->start(HandshakeDeadlineMs);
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
    FSocket->setReadBufferSize(ReadBufferBytes);
    connect(FSocket, &QSslSocket::encrypted, this, [this] { OnEncrypted(); });
    connect(FSocket, &QSslSocket::readyRead, this, [this] { OnReadyRead(); });
    connect(FSocket, &QAbstractSocket::errorOccurred, this, [this] { OnLost(FSocket->errorString()); });
    connect(FSocket, &QAbstractSocket::disconnected, this,
        [this] { OnLost(QStringLiteral("the server closed the connection")); });
    FSocket->connectToHostEncrypted(FSettings.Host, FSettings.Port);
}

void TTwitchConnection::OnEncrypted()
{
    FEncrypted = true;
    FDeadlineTimer->start(LoginDeadlineMs);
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
    // Lines are cut here rather than by the socket: each read that empties the socket's buffer
    // makes it decrypt more, which a bounded buffer otherwise would not do once full.
    for (;;) {
        if (!FSocket)
            return;
        if (FBacklogged && FBacklogged()) {
            FBacklogTimer->start(BacklogPollMs);
            return;
        }
        if (FInput.count('\n') < LinesPerDelivery)
            FInput += FSocket->read(ReadChunkBytes);
        std::vector<TChatEvent> events;
        qsizetype start = 0;
        for (int i = 0; i < LinesPerDelivery && FSocket; ++i) {
            const qsizetype end = FInput.indexOf('\n', start);
            if (end < 0)
                break;
            FSilenceTimer->start();
            Handle(FInput.mid(start, end + 1 - start), events);
            start = end + 1;
        }
        if (!FSocket)
            return; // RECONNECT closed it
        FInput.remove(0, start);
        if (!events.empty())
            FDeliver(std::move(events));
        if (FInput.size() > MaxLineBytes && !FInput.contains('\n')) {
            OnLost(QStringLiteral("the server sent a line longer than %1 bytes").arg(MaxLineBytes));
            return;
        }
        if (start == 0 && FSocket->bytesAvailable() == 0)
            return;
    }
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
        FDeadlineTimer->stop();
        FSinceJoin.start();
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
    FDeadlineTimer->stop();
    FBacklogTimer->stop();
    DropTransport();
    // Only a connection that held for a while shows the server is well again.
    const bool stable = FSinceJoin.isValid() && FSinceJoin.elapsed() >= StableMs;
    FSinceJoin.invalidate();
    if (stable)
        FRetryMs = FirstRetryMs;
    if (std::exchange(FReconnectNow, false) && stable) {
        ConnectAfter(0);
        return;
    }
    const QString reason = Reason.isEmpty() ? QStringLiteral("the server asked to reconnect") : Reason;
    const int delay = qMax(FRetryMs, int(MinConnectGapMs - FSinceConnect.elapsed()));
    FReport(tsFailed, QStringLiteral("%1; connecting again in %2 s").arg(reason).arg((delay + 999) / 1000));
    ConnectAfter(FRetryMs);
    FRetryMs = qMin(FRetryMs * 2, LastRetryMs);
}

void TTwitchConnection::ConnectAfter(int DelayMs)
{
    const qint64 sinceConnect = FSinceConnect.isValid() ? FSinceConnect.elapsed() : MinConnectGapMs;
    FRetryTimer->start(int(qMax<qint64>(DelayMs, MinConnectGapMs - sinceConnect)));
}
