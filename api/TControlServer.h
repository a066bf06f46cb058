#pragma once
#include "api/TAuthThrottle.h"
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"
#include "api/TRefusalLog.h"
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
class TModeration;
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
    // Connections and event sockets of one client (an IPv4 address or an IPv6 /64) at most, so that
    // one cannot lock the others out.
    static constexpr int MaxConnectionsPerClient = 32;
    // A connection silent for this long is closed; an event socket must authenticate within it too.
    static constexpr int IdleTimeoutMs = 30000;
    // A request's whole head must arrive within this, however slowly it trickles in (408).
    static constexpr int HeadTimeoutMs = 10000;
    // Nothing more is read from a connection while this much of its answers is unsent; one that
    // stays so for SendTimeoutMs is closed.
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;
    static constexpr int SendTimeoutMs = 30000;
    // The largest frame and message an event socket takes before it authenticates and after; a
    // larger one closes it with 1009 before it is read.
    static constexpr quint64 MaxUnauthorizedMessageBytes = 4096;
    static constexpr quint64 MaxMessageBytes = 64 * 1024;

    // Moderation, when given, must outlive the server; without it no decision or as-run line is served.
    explicit TControlServer(TgsHost& Host, TModeration* Moderation = nullptr, QObject* Parent = nullptr);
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
    // The connections whose client does not read its answers: nothing more is read from them.
    int StalledConnectionCount() const;
    TControlEvents& Events() { return *FEvents; }
    TOutputService& Output() { return *FOutput; }

private:
    struct TConnection {
        // The throttle's and the cap's name of the peer.
        QString Client;
        QElapsedTimer LastActivity;
        // When the request now coming in began to arrive (FClock); -1 between requests.
        qint64 RequestStartMs = -1;
        // The head of the request now coming in is whole; only its body is awaited.
        bool HeadIn = false;
        bool ContinueSent = false;
        // An answer is held back (slowed down after failures): nothing more is read meanwhile.
        bool Held = false;
        // Since when too much of its answers is unsent (FClock); -1 when not.
        qint64 FullSinceMs = -1;
        // Since when it is closing after its last answer (FClock); -1 when open.
        qint64 ClosingSinceMs = -1;
    };
    struct TEventClient {
        QString Client;
        bool Authorized = false;
        // Its first message waits for the throttle.
        bool Checking = false;
        qint64 Since = -1;
        QElapsedTimer Connected;
    };

    void OnNewConnection();
    void OnReadyRead(QTcpSocket* Socket);
    void OnBytesWritten(QTcpSocket* Socket);
    void Process(QTcpSocket* Socket);
    // A whole head whose body is to come: "100 Continue" once the head and the token pass, or the
    // refusal at once, which closes the connection.
    void AnswerExpectation(QTcpSocket* Socket, const THttpRequest& Request);
    void Respond(QTcpSocket* Socket, const THttpRequest& Request);
    THttpResponse Answer(QTcpSocket* Socket, const THttpRequest& Request);
    void Send(QTcpSocket* Socket, const THttpResponse& Response, bool KeepAlive, bool ForHead = false);
    void Close(QTcpSocket* Socket);
    // A refusal of the request before it reaches the API (host, origin, token); none when it may pass.
    std::optional<THttpResponse> Refusal(QTcpSocket* Socket, const THttpRequest& Request, bool& Failed);
    // Refusal, with a wrong token counted by the throttle and logged.
    std::optional<THttpResponse> Admission(QTcpSocket* Socket, const THttpRequest& Request);
    THttpResponse Busy(int RetryAfterMs) const;
    bool Upgrade(QTcpSocket* Socket, const THttpRequest& Request);
    int ConnectionsOf(const QString& Client) const;
    void OnEventSocket();
    void OnEventMessage(QWebSocket* Client, const QString& Message);
    void CheckAuthMessage(QWebSocket* Client, const QString& Message);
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
    TRefusalLog FRefusals;
    // The clients with an answer or an event socket's first message held back now.
    QSet<QString> FHeldClients;
    QElapsedTimer FClock;
    QTimer FSweepTimer;
};
