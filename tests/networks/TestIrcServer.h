#pragma once
// A chat server speaking IRC over TLS on 127.0.0.1 (or over a secure WebSocket), on the thread that
// makes it, with a certificate from the test authority (tests/networks/fixtures/tls-ca.pem). It
// acknowledges the capability request and echoes JOIN as the chat service does; the test sends
// every other line itself.
#include "tests/networks/NetworkTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace nettest {

class TestIrcServer {
public:
    explicit TestIrcServer(bool WebSocket = false)
        : FWebSocketServer(QStringLiteral("chat"), QWebSocketServer::SecureMode)
        , FOverWebSocket(WebSocket)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(NetworkFixture(QStringLiteral("tls-server.pem"))));
        config.setPrivateKey(QSslKey(NetworkFixture(QStringLiteral("tls-server.key")), QSsl::Rsa));
        FClock.start();
        if (WebSocket) {
            FWebSocketServer.setSslConfiguration(config);
            QObject::connect(&FWebSocketServer, &QWebSocketServer::newConnection, [this] {
                while (QWebSocket* socket = FWebSocketServer.nextPendingConnection()) {
                    // Unlike a TCP server's, a WebSocket server's connections are the taker's.
                    socket->setParent(&FWebSocketServer);
                    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                    FAccepted << FClock.elapsed();
                    FWebClient = socket;
                    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                        [this, socket](const QString& Text) {
                            for (const QString& line : Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                                Read(line.toUtf8(), [socket](const QByteArray& Answer) {
                                    socket->sendTextMessage(QString::fromUtf8(Answer));
                                });
                        });
                }
            });
            if (!FWebSocketServer.listen(QHostAddress::LocalHost))
                throw std::runtime_error("no WebSocket chat test server");
            return;
        }
        FServer.setSslConfiguration(config);
        QObject::connect(&FServer, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                FAccepted << FClock.elapsed();
                if (FDropOnAccept) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                FClient = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    while (socket->canReadLine())
                        Read(socket->readLine().trimmed(),
                            [socket](const QByteArray& Answer) { socket->write(Answer + "\r\n"); });
                });
            }
        });
        if (!FServer.listen(QHostAddress::LocalHost))
            throw std::runtime_error("no IRC test server");
    }

    // "127.0.0.1:<port>" (or "wss://127.0.0.1:<port>"), the source's server address.
    QString Address() const
    {
        return FOverWebSocket ? QStringLiteral("wss://127.0.0.1:%1").arg(FWebSocketServer.serverPort())
                              : QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort());
    }
    // Sends Line (without CR LF) to the latest connection.
    void Send(const QByteArray& Line)
    {
        if (FClient)
            FClient->write(Line + "\r\n");
        if (FWebClient)
            FWebClient->sendTextMessage(QString::fromUtf8(Line));
    }
    // Cuts the latest connection as a network loss would.
    void Drop()
    {
        if (FClient)
            FClient->abort();
        if (FWebClient)
            FWebClient->abort();
    }
    // Connections are cut as soon as they are accepted.
    void SetDropOnAccept(bool Value) { FDropOnAccept = Value; }
    // Sent to every connection right after its JOIN is acknowledged (a hostile server's RECONNECT).
    void SetAfterJoin(const QByteArray& Line) { FAfterJoin = Line; }
    // Reads everything and answers nothing: a server stuck after the handshake.
    void SetSilent(bool Value) { FSilent = Value; }
    // Sends Bytes of lines made by MakeLine (without CR LF) to the latest connection, never more than
    // a megabyte ahead of what the connection has taken, as a server paced by TCP does.
    void Flood(qint64 Bytes, std::function<QByteArray(qint64 Index)> MakeLine)
    {
        FFloodLeft = Bytes;
        FFloodLine = std::move(MakeLine);
        if (auto* socket = qobject_cast<QSslSocket*>(FClient.data())) {
            QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this] { FloodMore(); });
            FloodMore();
        }
    }
    // Bytes of the flood handed to the connection so far.
    qint64 FloodSent() const { return FFloodSent; }
    // The lines every connection sent, in order.
    const QList<QByteArray>& Lines() const { return FLines; }
    // The connections accepted so far, by ms since the server started.
    const QList<qint64>& Accepted() const { return FAccepted; }
    // JOINs acknowledged so far.
    int Joins() const { return FJoins; }

private:
    void FloodMore()
    {
        auto* socket = qobject_cast<QSslSocket*>(FClient.data());
        if (!socket)
            return;
        while (FFloodLeft > 0 && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 1024 * 1024) {
            QByteArray chunk;
            while (chunk.size() < 64 * 1024 && FFloodLeft > 0) {
                const QByteArray line = FFloodLine(FFloodIndex++) + "\r\n";
                chunk += line;
                FFloodLeft -= line.size();
            }
            FFloodSent += chunk.size();
            socket->write(chunk);
        }
    }

    void Read(const QByteArray& Line, const std::function<void(const QByteArray&)>& Answer)
    {
        FLines << Line;
        if (FSilent)
            return;
        if (Line.startsWith("CAP REQ"))
            Answer(":tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands");
        else if (Line.startsWith("NICK "))
            FNick = Line.mid(5);
        else if (Line.startsWith("JOIN ")) {
            Answer(":" + FNick + "!" + FNick + "@" + FNick + ".tmi.twitch.tv " + Line);
            ++FJoins;
            if (!FAfterJoin.isEmpty())
                Answer(FAfterJoin);
        }
    }

    QSslServer FServer;
    QWebSocketServer FWebSocketServer;
    bool FOverWebSocket;
    QPointer<QTcpSocket> FClient;
    QPointer<QWebSocket> FWebClient;
    QByteArray FNick;
    QList<QByteArray> FLines;
    QList<qint64> FAccepted;
    QElapsedTimer FClock;
    int FJoins = 0;
    bool FDropOnAccept = false;
    bool FSilent = false;
    QByteArray FAfterJoin;
    qint64 FFloodLeft = 0;
    qint64 FFloodSent = 0;
    qint64 FFloodIndex = 0;
    std::function<QByteArray(qint64)> FFloodLine;
};

} // namespace nettest
