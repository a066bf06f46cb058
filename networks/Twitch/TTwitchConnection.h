#pragma once
#include "feeds/TFeedReading.h"
#include "networks/TChatSource.h"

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
// after 1 s, doubling up to 30 s (back to 1 s once joined). Each read's lines are parsed here and
// handed on in one delivery. Create, start and stop it on its thread.
class TTwitchConnection : public QObject {
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;
    // Without a line for this long (the server pings every few minutes) the connection is dead.
    static constexpr int SilenceLimitMs = 6 * 60 * 1000;
    // A line longer than this ends the connection rather than the memory.
    static constexpr qint64 MaxLineBytes = 64 * 1024;

    using TDeliver = std::function<void(std::vector<TChatEvent> Events)>;
    // Called on the connection's thread.
    using TReport = std::function<void(TTwitchStatus Status, const QString& Reason)>;

    TTwitchConnection(TTwitchSettings Settings, TDeliver Deliver, TReport Report);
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
    // Closes the transport without a word to the handlers.
    void DropTransport();
    void Handle(const QByteArray& Line, std::vector<TChatEvent>& Events);
    void Send(const QByteArray& Line);

    TTwitchSettings FSettings;
    TDeliver FDeliver;
    TReport FReport;
    TFeedReading FReading;
    // One of the two transports, the other nullptr.
    QSslSocket* FSocket = nullptr;
    QWebSocket* FWebSocket = nullptr;
    QTimer* FRetryTimer = nullptr;
    QTimer* FSilenceTimer = nullptr;
    int FRetryMs = FirstRetryMs;
    // The server asked to come back at once (RECONNECT).
    bool FReconnectNow = false;
    bool FStopped = false;
};
