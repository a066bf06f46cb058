#pragma once
#include "api/TAuthThrottle.h"
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"
#include "content/TControlApiSettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class TControlApi;
class TControlEvents;
class TOutputService;
class TgsHost;

// The control server: HTTP/1.1 with keep-alive on one address and port, optionally over TLS,
// serving the moderation page at "/", the API under "/api/v1" and the events WebSocket at
// "/api/v1/events". Built on QTcpServer, as Qt 6.4's HTTP server can neither limit a body's size
// nor refuse a WebSocket upgrade before accepting it. Every API request needs the access token
// once one is set; without one the server listens on loopback only and answers only requests
// that name a loopback host. A browser's request from another origin is refused. Main thread only.
class TControlServer : public QObject {
    Q_OBJECT
public:
    // HTTP connections and event sockets at most; more are closed at once.
    static constexpr int MaxConnections = 256;
    static constexpr int MaxEventClients = 128;
    // A connection silent for this long is closed; an event socket must authenticate within it too.
    static constexpr int IdleTimeoutMs = 30000;

    explicit TControlServer(TgsHost& Host, QObject* Parent = nullptr);
    ~TControlServer() override;

    // The running server of the program; nullptr when there is none.
    static TControlServer* Instance();
    static void SetInstance(TControlServer* Server);

    // Listens as Settings say (a port of 0 takes a free one); false with Error when Settings bind
    // beyond loopback without a token, the TLS files do not load, or the port cannot be had.
    bool Start(const TControlApiSettings& Settings, QString& Error);
    void Stop();
    // Starts or stops as Settings say (Enabled); the error of a failed start, or empty.
    QString Apply(const TControlApiSettings& Settings);
    bool IsListening() const;
    // The port listened on; 0 when not listening.
    quint16 Port() const;
    int EventClientCount() const;
    TControlEvents& Events() { return *FEvents; }
    TOutputService& Output() { return *FOutput; }

private:
    struct TConnection {
        QElapsedTimer LastActivity;
        // An answer is held back (slowed down after failures): nothing more is read meanwhile.
        bool Held = false;
    };
    struct TEventClient {
        bool Authorized = false;
        qint64 Since = -1;
        QElapsedTimer Connected;
    };

    void OnNewConnection();
    void OnReadyRead(QTcpSocket* Socket);
    void Process(QTcpSocket* Socket);
    void Respond(QTcpSocket* Socket, const THttpRequest& Request);
    THttpResponse Answer(QTcpSocket* Socket, const THttpRequest& Request);
    void Send(QTcpSocket* Socket, const THttpResponse& Response, bool KeepAlive);
    // A refusal of the request before it reaches the API (host, origin, token); none when it may pass.
    std::optional<THttpResponse> Refusal(QTcpSocket* Socket, const THttpRequest& Request, bool& Failed);
    bool Upgrade(QTcpSocket* Socket, const THttpRequest& Request);
    void OnEventSocket();
    void OnEventMessage(QWebSocket* Client, const QString& Message);
    void Authorize(QWebSocket* Client);
    void Broadcast(const QJsonObject& Event);
    void Sweep();

    bool HasToken() const { return FSettings.HasToken(); }
    bool TokenMatches(const QByteArray& Presented) const;
    // A refusal for the Host and Origin headers of Request; none when they may pass.
    std::optional<THttpResponse> HostRefusal(const THttpRequest& Request) const;
    // Whether Presented opens the output (its key, or the token); the throttle counts the outcome.
    bool AdmitToOutput(const QByteArray& Presented, const QString& Address);

    TgsHost& FHost;
    TControlApiSettings FSettings;
    std::unique_ptr<TControlEvents> FEvents;
    std::unique_ptr<TControlApi> FApi;
    std::unique_ptr<TOutputService> FOutput;
    std::unique_ptr<QTcpServer> FServer;
    std::unique_ptr<QWebSocketServer> FWebSockets;
    QHash<QTcpSocket*, TConnection> FConnections;
    QHash<QWebSocket*, TEventClient> FEventClients;
    TAuthThrottle FThrottle;
    // The addresses with an answer held back now.
    QSet<QString> FHeldAddresses;
    QElapsedTimer FClock;
    QTimer FSweepTimer;
};
