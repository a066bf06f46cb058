#pragma once
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"
#include "engine/api/gvEngineApi.h"

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The program output as a page for the browser inputs of vision mixers: serves the page at
// "/output", the pictures the engine shows at "/output/picture/ID", the fonts it draws in at
// "/output/fonts" and "/output/font/ID" and, on the socket at
// "/output/live", the engine's description of every frame that differs from the last one sent.
// Only what the engine describes is sent, so the page draws what the engine draws. Main thread only.
class TOutputService : public QObject {
    Q_OBJECT
public:
    // Output pages at most; more are refused.
    static constexpr int MaxPages = 128;
    // A page must present its key within this long.
    static constexpr int AuthTimeoutMs = 30000;

    struct TAccess {
        // Whether a page must present a key (the control server has a token).
        std::function<bool()> KeyRequired;
        // Whether Presented opens the output for a client at Address; failures count against it.
        std::function<bool(const QByteArray& Presented, const QString& Address)> Admit;
    };

    TOutputService(std::function<gvPtr<IgvEngine>()> Engine, QString Instance, TAccess Access,
        QObject* Parent = nullptr);
    ~TOutputService() override;

    // Whether Request is for the output (its path is /output or under it).
    static bool IsOutputRequest(const THttpRequest& Request);
    // The answer to an HTTP request for the output, from a client at Address.
    THttpResponse Answer(const THttpRequest& Request, const QString& Address);
    // Why an upgrade to the live socket cannot be had; none when it can.
    std::optional<THttpResponse> UpgradeRefusal(const THttpRequest& Request) const;
    // Takes over Socket (its handshake unread) as the live socket of a page.
    void TakeOver(QTcpSocket* Socket);
    // Closes every page.
    void CloseAll();

    int PageCount() const { return FPages.size(); }
    // The pages open from Client (as TAuthThrottle names clients).
    int PagesFrom(const QString& Client) const;
    // The engine frame of the last description sent to the pages; -1 before the first.
    qint64 LastFrameSent() const { return FLastFrameSent; }
    // Watching pages (with their key accepted) per scene name; "" counts pages of the whole output.
    QHash<QString, int> WatchersPerScene() const;

signals:
    void WatchersChanged();

private:
    struct TPage {
        QString Scene;
        QString Address;
        QString Client;
        bool Admitted = false;
        QElapsedTimer Connected;
    };

    void OnPageSocket();
    void OnPageMessage(QWebSocket* Page, const QString& Message);
    void Admit(QWebSocket* Page);
    void OnFrame();
    // Describes the output now; true when it differs from the last frame sent.
    bool DescribeNow();
    QByteArray FrameMessage();
    void AttachEngine();
    void DetachEngine();
    gvPtr<IgvOutputDescription> Description() const;
    THttpResponse Picture(const QString& Id);
    THttpResponse FontList();
    THttpResponse Font(const QString& Id);
    void Sweep();

    std::function<gvPtr<IgvEngine>()> FEngineOf;
    QString FInstance;
    TAccess FAccess;
    std::unique_ptr<QWebSocketServer> FSockets;
    QHash<QWebSocket*, TPage> FPages;
    gvPtr<IgvOutputDescription> FDescription;
    int FObserverCookie = 0;
    QByteArray FLastOutput;
    qint64 FLastTimeMs = 0;
    qint64 FLastFrameSent = -1;
    // Pictures encoded once per id, off the main thread, the most recent kept (cost in KiB); the
    // ids being encoded now.
    QCache<QString, QByteArray> FPictures { 128 * 1024 };
    QSet<QString> FEncoding;
};
