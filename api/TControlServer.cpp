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
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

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

} // namespace

TControlServer::TControlServer(TgsHost& Host, QObject* Parent)
    : QObject(Parent)
    , FHost(Host)
    , FEvents(std::make_unique<TControlEvents>(Host))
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
    FSweepTimer.setInterval(IdleTimeoutMs / 6);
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

bool TControlServer::TokenMatches(const QByteArray& Presented) const
{
    return TAccessToken::Matches(Presented, FSettings);
}

void TControlServer::OnNewConnection()
{
    while (FServer && FServer->hasPendingConnections()) {
        QTcpSocket* socket = FServer->nextPendingConnection();
        if (FConnections.size() >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FConnections[socket].LastActivity.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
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
    Process(Socket);
}

void TControlServer::Process(QTcpSocket* Socket)
{
    // Peeked, not read, so that an upgrade hands the WebSocket server the handshake untouched.
    while (FConnections.contains(Socket) && !FConnections[Socket].Held && Socket->bytesAvailable() > 0) {
        THttpRequest request;
        const THttpRequestParser::TOutcome outcome
            = THttpRequestParser::Parse(Socket->peek(Socket->bytesAvailable()), request);
        if (outcome.Result == THttpRequestParser::prNeedMore)
            return;
        if (outcome.Result == THttpRequestParser::prError) {
            Socket->readAll();
            Send(Socket,
                THttpResponse::Problem(outcome.Status, QStringLiteral("bad-request"),
                    QString::fromLatin1(THttpResponse::ReasonPhrase(outcome.Status)), outcome.Error),
                false);
            return;
        }
        if (request.Header("upgrade").toLower() == "websocket") {
            Upgrade(Socket, request);
            return;
        }
        Socket->read(outcome.Consumed);
        Respond(Socket, request);
    }
}

void TControlServer::Respond(QTcpSocket* Socket, const THttpRequest& Request)
{
    const QString address = Socket->peerAddress().toString();
    const int delayMs = FThrottle.DelayMs(address, FClock.elapsed());
    if (delayMs == 0) {
        Send(Socket, Answer(Socket, Request), Request.KeepAlive);
        return;
    }
    // One request at a time from an address that is slowed down, or parallel connections would
    // multiply its guesses.
    if (FHeldAddresses.contains(address)) {
        THttpResponse busy = THttpResponse::Problem(429, QStringLiteral("too-many-requests"),
            QStringLiteral("Too many requests"),
            QStringLiteral("After wrong access tokens this address is answered one request at a time"));
        busy.Headers.append(qMakePair(QByteArray("Retry-After"), QByteArray::number((delayMs + 999) / 1000)));
        Send(Socket, busy, Request.KeepAlive);
        return;
    }
    // Held back without blocking: other clients go on meanwhile, and the request is looked at
    // only once the wait is over.
    FHeldAddresses.insert(address);
    FConnections[Socket].Held = true;
    QPointer<QTcpSocket> socket(Socket);
    QTimer::singleShot(delayMs, this, [this, socket, Request, address] {
        FHeldAddresses.remove(address);
        if (!socket || !FConnections.contains(socket))
            return;
        FConnections[socket].Held = false;
        Send(socket, Answer(socket, Request), Request.KeepAlive);
        Process(socket);
    });
}

bool TControlServer::AdmitToOutput(const QByteArray& Presented, const QString& Address)
{
    if (TokenMatches(Presented)
        || TAccessToken::Matches(Presented, FSettings.OutputKeyHash, FSettings.OutputKeySalt)) {
        FThrottle.Succeeded(Address);
        return true;
    }
    FThrottle.Failed(Address, FClock.elapsed());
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
    if (!HasToken() || Request.Header("upgrade").toLower() == "websocket")
        return std::nullopt;
    const QByteArray token = BearerToken(Request.Header("authorization"));
    if (TokenMatches(token)) {
        FThrottle.Succeeded(Socket->peerAddress().toString());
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
        THttpResponse answer = FOutput->Answer(Request, Socket->peerAddress().toString());
        if (answer.Status == 401)
            Log(QStringLiteral("Control API: refused %1 from %2 (401)")
                    .arg(Request.Path, Socket->peerAddress().toString()));
        return answer;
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
    const QString address = Socket->peerAddress().toString();
    bool failed = false;
    if (auto refusal = Refusal(Socket, Request, failed)) {
        if (failed) {
            FThrottle.Failed(address, FClock.elapsed());
            Log(QStringLiteral("Control API: refused %1 %2 from %3 (%4)")
                    .arg(QString::fromLatin1(Request.Method), Request.Path, address)
                    .arg(refusal->Status));
        }
        return *refusal;
    }
    if (Request.Segments.value(1) != u"v1")
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The API is at /api/v1"));
    THttpResponse response = FApi->Handle(Request);
    if (Request.Method != "GET")
        Log(QStringLiteral("Control API: %1 %2 from %3: %4")
                .arg(QString::fromLatin1(Request.Method), Request.Path, address)
                .arg(response.Status));
    return response;
}

void TControlServer::Send(QTcpSocket* Socket, const THttpResponse& Response, bool KeepAlive)
{
    Socket->write(Response.Serialize(KeepAlive));
    if (!KeepAlive) {
        FConnections.remove(Socket);
        Socket->disconnectFromHost();
    }
}

bool TControlServer::Upgrade(QTcpSocket* Socket, const THttpRequest& Request)
{
    bool failed = false;
    std::optional<THttpResponse> refusal = Refusal(Socket, Request, failed);
    const bool output = TOutputService::IsOutputRequest(Request);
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
        TEventClient& state = FEventClients[client];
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
    if (found == FEventClients.end() || found->Authorized || Message.size() > 4096)
        return;
    const QJsonObject message = QJsonDocument::fromJson(Message.toUtf8()).object();
    const QString address = Client->peerAddress().toString();
    if (message.value("type").toString() == u"auth"
        && TokenMatches(message.value("token").toString().toUtf8())) {
        FThrottle.Succeeded(address);
        if (message.value("since").isDouble() && message.value("since").toDouble() >= 0)
            found->Since = qint64(message.value("since").toDouble());
        Authorize(Client);
        return;
    }
    FThrottle.Failed(address, FClock.elapsed());
    Log(QStringLiteral("Control API: refused an event socket from %1").arg(address));
    Client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("access token required"));
}

void TControlServer::Authorize(QWebSocket* Client)
{
    TEventClient& state = FEventClients[Client];
    state.Authorized = true;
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
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        if (!it->Held && it->LastActivity.elapsed() > IdleTimeoutMs) {
            QTcpSocket* socket = it.key();
            it = FConnections.erase(it);
            socket->disconnectFromHost();
        } else {
            ++it;
        }
    }
    for (auto it = FEventClients.cbegin(); it != FEventClients.cend(); ++it)
        if (!it->Authorized && it->Connected.elapsed() > IdleTimeoutMs)
            it.key()->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("access token required"));
}
