#pragma once
#include "feeds/TFeedReading.h"
#include "networks/TChatSource.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSslCertificate>

#include <functional>

class QSslSocket;
class QTimer;
class QWebSocket;

// Where and as whom a chat connection logs in.
struct TTwitchSettings {
    QString Host;
    quint16 Port = 6697;
    // Speaks IRC over a secure WebSocket (wss://Host:Port/) instead of TLS on its own port, for
    // networks whose proxy lets only web traffic through.
    bool WebSocket = false;
    // Without "#", lower case.
    QString Channel;
    QString Nick;
    // Empty for the anonymous read-only login; sent as "PASS oauth:<token>", never logged.
    QString Token;
    // Trusted beside the system's authorities (a private test authority); verification stays on.
    QList<QSslCertificate> ExtraCaCertificates;
    bool StripHttp = false;
    bool StripNonAscii = false;
};

// How the connection is doing, for the source's health.
enum TTwitchStatus {
    // The channel is joined (again).
    tsJoined,
    // The server checked the connection is alive (PING).
    tsAlive,
    // The connection failed or dropped; a retry follows after the backoff.
    tsFailed,
};

// One chat connection over TLS, living on its own thread: logs in, asks for the tags and commands
// capabilities, joins the channel, answers PING, follows RECONNECT, and after a loss connects again
// after 1 s, doubling up to 30 s. The wait goes back to 1 s only once a connection has stayed up
// for StableMs, and connects are never closer than MinConnectGapMs, so a server that drops or
// redirects every connection cannot make a storm of them. The TLS handshake and the login each
// have a deadline. Each read's lines are parsed here and handed on in one delivery; while the
// receiver is backlogged the socket is not read, so the server waits instead of the program.
// Create, start and stop it on its thread.
class TTwitchConnection : public QObject {
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;
    static constexpr int MinConnectGapMs = 2000;
    static constexpr int StableMs = 60000;
    static constexpr int HandshakeDeadlineMs = 10000;
    static constexpr int LoginDeadlineMs = 10000;
    // What is read ahead of the parser; beyond it the kernel holds the server back.
    static constexpr qint64 ReadBufferBytes = 1024 * 1024;
    // What one read takes from the socket.
    static constexpr qint64 ReadChunkBytes = 64 * 1024;
    // Lines parsed between two looks at the receiver's backlog.
    static constexpr int LinesPerDelivery = 500;
    // How often a paused read looks at the backlog again.
    static constexpr int BacklogPollMs = 20;
    // Without a line for this long (the server pings every few minutes) the connection is dead.
    static constexpr int SilenceLimitMs = 6 * 60 * 1000;
    // A line longer than this ends the connection rather than the memory.
    static constexpr qint64 MaxLineBytes = 64 * 1024;

    using TDeliver = std::function<void(std::vector<TChatEvent> Events)>;
    // Called on the connection's thread.
    using TReport = std::function<void(TTwitchStatus Status, const QString& Reason)>;
    // Called on the connection's thread: true while the receiver cannot take more.
    using TBacklogged = std::function<bool()>;

    TTwitchConnection(
        TTwitchSettings Settings, TDeliver Deliver, TReport Report, TBacklogged Backlogged = {});
    ~TTwitchConnection() override;

    void Start();
    // Closes the connection for good; no retry follows.
    void Stop();
    // The wait before the next retry.
    int RetryDelayMs() const { return FRetryMs; }

private:
    void Connect();
    void OnEncrypted();
    void OnReadyRead();
    // A WebSocket frame: one or more lines.
    void OnFrame(const QString& Text);
    void OnLost(const QString& Reason);
    // Connects after Delay, but never sooner than MinConnectGapMs after the last connect.
    void ConnectAfter(int DelayMs);
    // Closes the transport without a word to the handlers.
    void DropTransport();
    void Handle(const QByteArray& Line, std::vector<TChatEvent>& Events);
    void Send(const QByteArray& Line);

    TTwitchSettings FSettings;
    TDeliver FDeliver;
    TReport FReport;
    TBacklogged FBacklogged;
    TFeedReading FReading;
    // One of the two transports, the other nullptr.
    QSslSocket* FSocket = nullptr;
    QWebSocket* FWebSocket = nullptr;
    QTimer* FRetryTimer = nullptr;
    QTimer* FSilenceTimer = nullptr;
    // The handshake's, then the login's deadline.
    QTimer* FDeadlineTimer = nullptr;
    QTimer* FBacklogTimer = nullptr;
    QElapsedTimer FSinceConnect;
    // Runs from the channel's JOIN.
    QElapsedTimer FSinceJoin;
    int FRetryMs = FirstRetryMs;
    // The server asked to come back at once (RECONNECT).
    bool FReconnectNow = false;
    bool FEncrypted = false;
    // Read, not yet parsed: whole lines and the start of the next.
    QByteArray FInput;
    bool FStopped = false;
};
