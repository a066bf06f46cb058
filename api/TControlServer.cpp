#include "api/TControlServer.h"

#include "api/TAccessToken.h"
#include "api/TControlApi.h"
#include "api/TControlEvents.h"
#include "api/TPageFiles.h"
#include "api/output/TOutputService.h"
#include "app/TgsHost.h"
#include "foundation/TmkLogFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {

TControlServer* GServer = nullptr;

const TPageFile PageFiles[] = {
    { "/", ":/control/page/index.html", "text/html; charset=utf-8" },
    { "/moderation.js", ":/control/page/moderation.js", "text/javascript; charset=utf-8" },
    { "/moderation.css", ":/control/page/moderation.css", "text/css; charset=utf-8" },
};

bool IsLoopbackHost(const QByteArray& Host)
{
    // The host without its port; an IPv6 literal keeps its brackets.
    const QByteArray name = Host.startsWith('[')
        ? Host.left(Host.indexOf(']') + 1)
        : Host.left(Host.indexOf(':') < 0 ? Host.size() : Host.indexOf(':'));
    return name == "127.0.0.1" || name == "[::1]" || name.toLower() == "localhost";
}

// What a connection still has to send, in the clear and, over TLS, encrypted.
qint64 Unsent(QTcpSocket* Socket)
{
    const auto* tls = qobject_cast<QSslSocket*>(Socket);
    return Socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

TControlServer::TControlServer(TgsHost& Host, TModeration* Moderation, QObject* Parent)
    : QObject(Parent)
    , FHost(Host)
    , FEvents(std::make_unique<TControlEvents>(Host, Moderation))
    , FApi(std::make_unique<TControlApi>(Host, *FEvents))
{
    FOutput = std::make_unique<TOutputService>(
        [&Host] { return Host.EngineLink() ? Host.EngineLink()->Engine() : gvPtr<IgvEngine>(); },
        FEvents->Journal().Instance().toString(QUuid::WithoutBraces),
        TOutputService::TAccess { [this] { return HasToken(); },
            [this](const QByteArray& Presented, const QString& Address) {
                return AdmitToOutput(Presented, Address);
            } });
    FClock.start();
    connect(FEvents.get(), &TControlEvents::Raised, this, &TControlServer::Broadcast);
    // Fine enough for the head deadline; a sweep looks at a few hundred connections at most.
    FSweepTimer.setInterval(1000);
    connect(&FSweepTimer, &QTimer::timeout, this, &TControlServer::Sweep);
}

TControlServer::~TControlServer()
{
    if (GServer == this)
        GServer = nullptr;
    Stop();
}

TControlServer* TControlServer::Instance()
{
    return GServer;
}

void TControlServer::SetInstance(TControlServer* Server)
{
    GServer = Server;
}

bool TControlServer::Start(const TControlApiSettings& Settings, QString& Error)
{
    Stop();
    const QHostAddress address(Settings.BindAddress);
    if (address.isNull()) {
        Error = QStringLiteral("\"%1\" is not an IP address").arg(Settings.BindAddress);
        return false;
    }
    if (!address.isLoopback() && !Settings.HasToken()) {
        Error = QStringLiteral("The control API listens beyond this computer (%1) only with an access token")
                    .arg(Settings.BindAddress);
        Log(QStringLiteral("Control API not started: ") + Error);
        return false;
    }
    std::unique_ptr<QTcpServer> server;
    if (Settings.UsesTls()) {
        QFile certificateFile(Settings.CertificateFile), keyFile(Settings.KeyFile);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("Cannot read the TLS certificate or key file");
            Log(QStringLiteral("Control API not started: ") + Error);
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
        const QByteArray keyData = keyFile.readAll();
        QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            Error = QStringLiteral("The TLS certificate or key file holds no PEM certificate or key");
            Log(QStringLiteral("Control API not started: ") + Error);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        auto sslServer = std::make_unique<QSslServer>();
        sslServer->setSslConfiguration(tls);
        server = std::move(sslServer);
    } else {
        server = std::make_unique<QTcpServer>();
    }
    server->setMaxPendingConnections(64);
    if (!server->listen(address, quint16(Settings.Port))) {
        Error = QStringLiteral("Cannot listen on %1 port %2: %3")
                    .arg(Settings.BindAddress)
                    .arg(Settings.Port)
                    .arg(server->errorString());
        Log(QStringLiteral("Control API not started: ") + Error);
        return false;
    }
    // QSslServer hands out a connection once its handshake is through.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &TControlServer::OnNewConnection);
    FServer = std::move(server);
    FSettings = Settings;
    FWebSockets
        = std::make_unique<QWebSocketServer>(QStringLiteral("gvTallis"), QWebSocketServer::NonSecureMode);
    connect(FWebSockets.get(), &QWebSocketServer::newConnection, this, &TControlServer::OnEventSocket);
    FSweepTimer.start();
    Log(QStringLiteral("Control API listening on %1 port %2%3%4")
            .arg(Settings.BindAddress)
            .arg(Port())
            .arg(Settings.UsesTls() ? QStringLiteral(" over TLS") : QString())
            .arg(Settings.HasToken() ? QString() : QStringLiteral(", no access token set")));
    return true;
}

void TControlServer::Stop()
{
    FSweepTimer.stop();
    FOutput->CloseAll();
    for (QWebSocket* client : FEventClients.keys()) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    FEventClients.clear();
    FHeldClients.clear();
    for (QTcpSocket* socket : FConnections.keys()) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    FConnections.clear();
    FWebSockets.reset();
    if (FServer) {
        FServer->close();
        FServer.reset();
        Log(QStringLiteral("Control API stopped"));
    }
}

QString TControlServer::Apply(const TControlApiSettings& Settings)
{
    QString error;
    if (!Settings.Enabled)
        Stop();
    else if (Settings != FSettings || !IsListening())
        Start(Settings, error);
    return error;
}

bool TControlServer::IsListening() const
{
    return FServer && FServer->isListening();
}

quint16 TControlServer::Port() const
{
    return IsListening() ? FServer->serverPort() : 0;
}

int TControlServer::EventClientCount() const
{
    return int(FEventClients.size());
}

int TControlServer::StalledConnectionCount() const
{
    return int(std::count_if(FConnections.cbegin(), FConnections.cend(),
        [](const TConnection& Connection) { return Connection.FullSinceMs >= 0; }));
}

bool TControlServer::TokenMatches(const QByteArray& Presented) const
{
    return TAccessToken::Matches(Presented, FSettings);
}

int TControlServer::ConnectionsOf(const QString& Client) const
{
    int count = 0;
    for (const TConnection& connection : FConnections)
        count += connection.Client == Client;
    for (const TEventClient& eventClient : FEventClients)
        count += eventClient.Client == Client;
    return count + FOutput->PagesFrom(Client);
}

void TControlServer::OnNewConnection()
{
    while (FServer && FServer->hasPendingConnections()) {
        QTcpSocket* socket = FServer->nextPendingConnection();
        const QString client = TAuthThrottle::ClientOf(socket->peerAddress());
        const bool overCap = ConnectionsOf(client) >= MaxConnectionsPerClient;
        if (FConnections.size() >= MaxConnections || overCap) {
            if (overCap)
                FRefusals.Refused(client,
                    QStringLiteral("a connection over the %1 of one address").arg(MaxConnectionsPerClient),
                    FClock.elapsed());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt stops reading the socket once this much waits in its buffer: a request at most.
        socket->setReadBufferSize(THttpRequestParser::MaxRequestBytes);
        TConnection& connection = FConnections[socket];
        connection.Client = client;
        connection.LastActivity.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { OnBytesWritten(socket); });
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            connect(
                tls, &QSslSocket::encryptedBytesWritten, this, [this, socket] { OnBytesWritten(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FConnections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TControlServer::OnReadyRead(QTcpSocket* Socket)
{
    const auto found = FConnections.find(Socket);
    if (found == FConnections.end())
        return;
    found->LastActivity.start();
    if (found->RequestStartMs < 0)
        found->RequestStartMs = FClock.elapsed();
    Process(Socket);
}

void TControlServer::OnBytesWritten(QTcpSocket* Socket)
{
    const auto found = FConnections.find(Socket);
    if (found == FConnections.end() || found->FullSinceMs < 0 || Unsent(Socket) > MaxUnsentBytes)
        return;
    found->FullSinceMs = -1;
    // The client read; the next request's head gets its own time from now.
    found->RequestStartMs = Socket->bytesAvailable() > 0 ? FClock.elapsed() : -1;
    Process(Socket);
}

void TControlServer::Process(QTcpSocket* Socket)
{
    // Peeked, not read, so that an upgrade hands the WebSocket server the handshake untouched.
    while (Socket->bytesAvailable() > 0) {
        const auto found = FConnections.find(Socket);
        if (found == FConnections.end() || found->Held || found->ClosingSinceMs >= 0)
            return;
        // A client that does not read its answers gets no more until it does.
        if (Unsent(Socket) > MaxUnsentBytes) {
            if (found->FullSinceMs < 0)
                found->FullSinceMs = FClock.elapsed();
            return;
        }
        THttpRequest request;
        const THttpRequestParser::TOutcome outcome
            = THttpRequestParser::Parse(Socket->peek(Socket->bytesAvailable()), request);
        if (outcome.Result == THttpRequestParser::prNeedMore) {
            found->HeadIn = outcome.HeadComplete;
            if (outcome.HeadComplete && request.ExpectsContinue && !found->ContinueSent)
                AnswerExpectation(Socket, request);
            return;
        }
        if (outcome.Result == THttpRequestParser::prError) {
            Socket->readAll();
            Send(Socket,
                THttpResponse::Problem(outcome.Status, QStringLiteral("bad-request"),
                    QString::fromLatin1(THttpResponse::ReasonPhrase(outcome.Status)), outcome.Error),
                false);
            return;
        }
        found->HeadIn = false;
        found->ContinueSent = false;
        found->RequestStartMs = -1;
        if (request.Header("upgrade").toLower() == "websocket") {
            Upgrade(Socket, request);
            return;
        }
        Socket->read(outcome.Consumed);
        if (Socket->bytesAvailable() > 0)
            found->RequestStartMs = FClock.elapsed();
        request.Client = Socket->peerAddress().toString();
        Respond(Socket, request);
    }
}

void TControlServer::AnswerExpectation(QTcpSocket* Socket, const THttpRequest& Request)
{
    FConnections[Socket].ContinueSent = true;
    const QString client = FConnections[Socket].Client;
    const qint64 now = FClock.elapsed();
    // A client held back by the throttle gets its verdict only after the wait, with the body.
    if (Request.Segments.value(0) == u"api" && !FThrottle.Refuses(client, now)
        && FThrottle.DelayMs(client, now) == 0) {
        if (const auto refusal = Admission(Socket, Request)) {
            Socket->readAll();
            Send(Socket, *refusal, false);
            return;
        }
    }
    Socket->write("HTTP/1.1 100 Continue\r\n\r\n");
}

THttpResponse TControlServer::Busy(int RetryAfterMs) const
{
    THttpResponse busy = THttpResponse::Problem(429, QStringLiteral("too-many-requests"),
        QStringLiteral("Too many requests"),
        QStringLiteral("After wrong access tokens this address is answered one request at a time"));
    busy.Headers.append(
        qMakePair(QByteArray("Retry-After"), QByteArray::number((RetryAfterMs + 999) / 1000)));
    return busy;
}

void TControlServer::Respond(QTcpSocket* Socket, const THttpRequest& Request)
{
    const QString client = FConnections[Socket].Client;
    const qint64 now = FClock.elapsed();
    if (FThrottle.Refuses(client, now)) {
        Send(Socket, Busy(1000), Request.KeepAlive, Request.IsHead());
        return;
    }
    const int delayMs = FThrottle.DelayMs(client, now);
    if (delayMs == 0) {
        Send(Socket, Answer(Socket, Request), Request.KeepAlive, Request.IsHead());
        return;
    }
    // One request at a time from a client that is slowed down, or parallel connections would
    // multiply its guesses.
    if (FHeldClients.contains(client)) {
        Send(Socket, Busy(delayMs), Request.KeepAlive, Request.IsHead());
        return;
    }
    // Held back without blocking: other clients go on meanwhile, and the request is looked at
    // only once the wait is over.
    FHeldClients.insert(client);
    FConnections[Socket].Held = true;
    QPointer<QTcpSocket> socket(Socket);
    QTimer::singleShot(delayMs, this, [this, socket, Request, client] {
        FHeldClients.remove(client);
        if (!socket || !FConnections.contains(socket))
            return;
        FConnections[socket].Held = false;
        Send(socket, FThrottle.Refuses(client, FClock.elapsed()) ? Busy(1000) : Answer(socket, Request),
            Request.KeepAlive, Request.IsHead());
        Process(socket);
    });
}

bool TControlServer::AdmitToOutput(const QByteArray& Presented, const QString& Address)
{
    const QString client = TAuthThrottle::ClientOf(QHostAddress(Address));
    if (TokenMatches(Presented)
        || TAccessToken::Matches(Presented, FSettings.OutputKeyHash, FSettings.OutputKeySalt)) {
        FThrottle.Succeeded(client);
        return true;
    }
    FThrottle.Failed(client, FClock.elapsed());
    FRefusals.Refused(client, QStringLiteral("the output (wrong key)"), FClock.elapsed());
    return false;
}

std::optional<THttpResponse> TControlServer::HostRefusal(const THttpRequest& Request) const
{
    const QByteArray host = Request.Header("host");
    // Without a token only this computer is served; a name that is not loopback in the Host
    // header is a page of elsewhere that had its name point here.
    if (!HasToken() && !IsLoopbackHost(host))
        return THttpResponse::Problem(403, QStringLiteral("forbidden-host"), QStringLiteral("Forbidden"),
            QStringLiteral("Without an access token only requests to 127.0.0.1 or localhost are served"));
    const QByteArray origin = Request.Header("origin");
    const QByteArray ownOrigin = (FSettings.UsesTls() ? "https://" : "http://") + host.toLower();
    if (!origin.isEmpty() && origin.toLower() != ownOrigin)
        return THttpResponse::Problem(403, QStringLiteral("forbidden-origin"), QStringLiteral("Forbidden"),
            QStringLiteral("Requests from pages of other origins are refused"));
    return std::nullopt;
}

std::optional<THttpResponse> TControlServer::Refusal(
    QTcpSocket* Socket, const THttpRequest& Request, bool& Failed)
{
    Failed = false;
    if (auto refusal = HostRefusal(Request))
        return refusal;
    // A browser cannot send a token with its upgrade: it sends one as the socket's first message.
    const bool upgrade = Request.Header("upgrade").toLower() == "websocket";
    if (!HasToken() || (upgrade && !Request.Headers.contains("authorization")))
        return std::nullopt;
    const QByteArray token = BearerToken(Request.Header("authorization"));
    if (TokenMatches(token)) {
        FThrottle.Succeeded(FConnections.value(Socket).Client);
        return std::nullopt;
    }
    Failed = true;
    THttpResponse refusal
        = THttpResponse::Problem(401, QStringLiteral("unauthorized"), QStringLiteral("Unauthorized"),
            token.isEmpty() ? QStringLiteral("The request carries no access token (Authorization: Bearer)")
                            : QStringLiteral("The access token is not the one set in Configure"));
    refusal.Headers.append(
        qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"gvTallis\"")));
    return refusal;
}

THttpResponse TControlServer::Answer(QTcpSocket* Socket, const THttpRequest& Request)
{
    if (TOutputService::IsOutputRequest(Request)) {
        if (auto refusal = HostRefusal(Request))
            return *refusal;
        return FOutput->Answer(Request, Socket->peerAddress().toString());
    }
    if (Request.Segments.value(0) != u"api") {
        // The page runs only its own code and talks only to this server.
        if (auto page = ServePageFile(PageFiles, Request,
                "default-src 'self'; img-src 'self' blob:; connect-src 'self' ws: wss:; frame-ancestors "
                "'none'"))
            return *page;
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("There is nothing at %1").arg(Request.Path));
    }
    if (auto refusal = Admission(Socket, Request))
        return *refusal;
    if (Request.Segments.value(1) != u"v1")
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The API is at /api/v1"));
    THttpResponse response = FApi->Handle(Request);
    if (Request.Method != "GET")
        Log(QStringLiteral("Control API: %1 %2 from %3: %4")
                .arg(QString::fromLatin1(Request.Method), Request.Path, Socket->peerAddress().toString())
                .arg(response.Status));
    return response;
}

std::optional<THttpResponse> TControlServer::Admission(QTcpSocket* Socket, const THttpRequest& Request)
{
    bool failed = false;
    std::optional<THttpResponse> refusal = Refusal(Socket, Request, failed);
    if (failed) {
        const QString client = FConnections.value(Socket).Client;
        FThrottle.Failed(client, FClock.elapsed());
        FRefusals.Refused(client,
            QStringLiteral("%1 %2 (%3)")
                .arg(QString::fromLatin1(Request.Method), Request.Path)
                .arg(refusal->Status),
            FClock.elapsed());
    }
    return refusal;
}

void TControlServer::Send(QTcpSocket* Socket, const THttpResponse& Response, bool KeepAlive, bool ForHead)
{
    Socket->write(Response.Serialize(KeepAlive, ForHead));
    if (!KeepAlive)
        Close(Socket);
}

void TControlServer::Close(QTcpSocket* Socket)
{
    // Kept until its answer left, so that the sweep can drop a client that never reads it.
    const auto found = FConnections.find(Socket);
    if (found != FConnections.end() && found->ClosingSinceMs < 0)
        found->ClosingSinceMs = FClock.elapsed();
    Socket->disconnectFromHost();
}

bool TControlServer::Upgrade(QTcpSocket* Socket, const THttpRequest& Request)
{
    const QString client = FConnections[Socket].Client;
    const qint64 now = FClock.elapsed();
    std::optional<THttpResponse> refusal;
    // A token in the handshake is a guess like any other: a client held back gets no verdict now.
    if (Request.Headers.contains("authorization")
        && (FThrottle.Refuses(client, now) || FThrottle.DelayMs(client, now) > 0))
        refusal = Busy(std::max(1000, FThrottle.DelayMs(client, now)));
    // Output pages present their key on the socket, never in the handshake.
    const bool output = TOutputService::IsOutputRequest(Request);
    if (!refusal)
        refusal = output ? HostRefusal(Request) : Admission(Socket, Request);
    if (!refusal && output)
        refusal = FOutput->UpgradeRefusal(Request);
    if (!refusal && !output && Request.Segments != QStringList { "api", "v1", "events" })
        refusal = THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The events are at /api/v1/events"));
    if (!refusal && FEventClients.size() >= MaxEventClients)
        refusal = THttpResponse::Problem(503, QStringLiteral("unavailable"), QStringLiteral("Unavailable"),
            QStringLiteral("Too many event sockets are open"));
    if (refusal) {
        Socket->readAll();
        Send(Socket, *refusal, false);
        return false;
    }
    FConnections.remove(Socket);
    Socket->disconnect(this);
    if (output)
        FOutput->TakeOver(Socket);
    else
        FWebSockets->handleConnection(Socket);
    return true;
}

void TControlServer::OnEventSocket()
{
    while (FWebSockets && FWebSockets->hasPendingConnections()) {
        QWebSocket* client = FWebSockets->nextPendingConnection();
        client->setParent(this);
        // Bounded before Qt gathers a message; larger frames close the socket with 1009.
        client->setMaxAllowedIncomingFrameSize(MaxUnauthorizedMessageBytes);
        client->setMaxAllowedIncomingMessageSize(MaxUnauthorizedMessageBytes);
        TEventClient& state = FEventClients[client];
        state.Client = TAuthThrottle::ClientOf(client->peerAddress());
        state.Connected.start();
        bool number = false;
        const qint64 since
            = QUrlQuery(client->requestUrl()).queryItemValue(QStringLiteral("since")).toLongLong(&number);
        state.Since = number && since >= 0 ? since : -1;
        connect(client, &QWebSocket::textMessageReceived, this,
            [this, client](const QString& Message) { OnEventMessage(client, Message); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            FEventClients.remove(client);
            client->deleteLater();
        });
        // A client without a token set, or with the right one in its handshake, is in at once;
        // a browser, which cannot send that header, sends the token as its first message.
        if (!HasToken() || TokenMatches(BearerToken(client->request().rawHeader("Authorization"))))
            Authorize(client);
    }
}

void TControlServer::OnEventMessage(QWebSocket* Client, const QString& Message)
{
    const auto found = FEventClients.find(Client);
    if (found == FEventClients.end() || found->Authorized || found->Checking)
        return;
    // The first message is a guess as an HTTP request's token is, held back alike.
    const QString client = found->Client;
    const qint64 now = FClock.elapsed();
    if (FThrottle.Refuses(client, now) || FHeldClients.contains(client)) {
        Client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many wrong tokens"));
        return;
    }
    const int delayMs = FThrottle.DelayMs(client, now);
    if (delayMs == 0) {
        CheckAuthMessage(Client, Message);
        return;
    }
    FHeldClients.insert(client);
    found->Checking = true;
    QPointer<QWebSocket> socket(Client);
    QTimer::singleShot(delayMs, this, [this, socket, client, Message] {
        FHeldClients.remove(client);
        if (!socket || !FEventClients.contains(socket))
            return;
        FEventClients[socket].Checking = false;
        if (FThrottle.Refuses(client, FClock.elapsed()))
            socket->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many wrong tokens"));
        else
            CheckAuthMessage(socket, Message);
    });
}

void TControlServer::CheckAuthMessage(QWebSocket* Client, const QString& Message)
{
    TEventClient& state = FEventClients[Client];
    const QJsonObject message = QJsonDocument::fromJson(Message.toUtf8()).object();
    if (message.value("type").toString() == u"auth"
        && TokenMatches(message.value("token").toString().toUtf8())) {
        FThrottle.Succeeded(state.Client);
        if (message.value("since").isDouble() && message.value("since").toDouble() >= 0)
            state.Since = qint64(message.value("since").toDouble());
        Authorize(Client);
        return;
    }
    FThrottle.Failed(state.Client, FClock.elapsed());
    FRefusals.Refused(state.Client, QStringLiteral("an event socket"), FClock.elapsed());
    Client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("access token required"));
}

void TControlServer::Authorize(QWebSocket* Client)
{
    TEventClient& state = FEventClients[Client];
    state.Authorized = true;
    Client->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    Client->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    const TChangeJournal& journal = FEvents->Journal();
    Client->sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject { { "type", "hello" }, { "counter", double(journal.Counter()) },
                          { "instance", journal.Instance().toString(QUuid::WithoutBraces) } })
            .toJson(QJsonDocument::Compact)));
    if (state.Since < 0)
        return;
    QList<QJsonObject> missed;
    if (!journal.Since(quint64(state.Since), missed)) {
        Client->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject { { "type", "resync" }, { "counter", double(journal.Counter()) } })
                .toJson(QJsonDocument::Compact)));
        return;
    }
    for (const QJsonObject& event : missed)
        Client->sendTextMessage(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

void TControlServer::Broadcast(const QJsonObject& Event)
{
    if (FEventClients.isEmpty())
        return;
    const QString text = QString::fromUtf8(QJsonDocument(Event).toJson(QJsonDocument::Compact));
    for (auto it = FEventClients.cbegin(); it != FEventClients.cend(); ++it)
        if (it.value().Authorized)
            it.key()->sendTextMessage(text);
}

void TControlServer::Sweep()
{
    const qint64 now = FClock.elapsed();
    FRefusals.Flush(now);
    QList<QTcpSocket*> stuck, slow, idle;
    for (auto it = FConnections.cbegin(); it != FConnections.cend(); ++it) {
        // A client that reads none of its answers, even the last one before closing.
        if ((it->FullSinceMs >= 0 && now - it->FullSinceMs > SendTimeoutMs)
            || (it->ClosingSinceMs >= 0 && now - it->ClosingSinceMs > SendTimeoutMs))
            stuck << it.key();
        else if (it->Held || it->FullSinceMs >= 0 || it->ClosingSinceMs >= 0)
            continue;
        else if (it->RequestStartMs >= 0 && !it->HeadIn && now - it->RequestStartMs > HeadTimeoutMs)
            slow << it.key();
        else if (it->LastActivity.elapsed() > IdleTimeoutMs)
            idle << it.key();
    }
    for (QTcpSocket* socket : stuck) {
        FConnections.remove(socket);
        socket->abort();
        socket->deleteLater();
    }
    for (QTcpSocket* socket : slow)
        Send(socket,
            THttpResponse::Problem(408, QStringLiteral("request-timeout"), QStringLiteral("Request timeout"),
                QStringLiteral("The request head did not arrive within %1 s").arg(HeadTimeoutMs / 1000)),
            false);
    for (QTcpSocket* socket : idle)
        Close(socket);
    for (auto it = FEventClients.cbegin(); it != FEventClients.cend(); ++it)
        if (!it->Authorized && !it->Checking && it->Connected.elapsed() > IdleTimeoutMs)
            it.key()->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("access token required"));
}
