#pragma once
// A chat server speaking IRC over TLS on 127.0.0.1, on the test's thread, with a certificate from
// the test authority (tests/networks/fixtures/tls-ca.pem). It acknowledges the capability request
// and echoes JOIN as the chat service does; the test sends every other line itself.
#include "tests/networks/NetworkTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace nettest {

class TestIrcServer {
public:
    TestIrcServer()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(NetworkFixture(QStringLiteral("tls-server.pem"))));
        config.setPrivateKey(QSslKey(NetworkFixture(QStringLiteral("tls-server.key")), QSsl::Rsa));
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
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(*socket); });
            }
        });
        FClock.start();
        if (!FServer.listen(QHostAddress::LocalHost))
            throw std::runtime_error("no IRC test server");
    }

    // "127.0.0.1:<port>", the source's server address.
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }
    // Sends Line (without CR LF) to the latest connection.
    void Send(const QByteArray& Line)
    {
        if (FClient)
            FClient->write(Line + "\r\n");
    }
    // Cuts the latest connection as a network loss would.
    void Drop()
    {
        if (FClient)
            FClient->abort();
    }
    // Connections are cut as soon as they are accepted.
    void SetDropOnAccept(bool Value) { FDropOnAccept = Value; }
    // The lines every connection sent, in order.
    const QList<QByteArray>& Lines() const { return FLines; }
    // The connections accepted so far, by ms since the server started.
    const QList<qint64>& Accepted() const { return FAccepted; }
    // JOINs acknowledged so far.
    int Joins() const { return FJoins; }

private:
    void Read(QTcpSocket& Socket)
    {
        while (Socket.canReadLine()) {
            const QByteArray line = Socket.readLine().trimmed();
            FLines << line;
            if (line.startsWith("CAP REQ"))
                Socket.write(":tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands\r\n");
            else if (line.startsWith("NICK "))
                FNick = line.mid(5);
            else if (line.startsWith("JOIN ")) {
                Socket.write(":" + FNick + "!" + FNick + "@" + FNick + ".tmi.twitch.tv " + line + "\r\n");
                ++FJoins;
            }
        }
    }

    QSslServer FServer;
    QPointer<QTcpSocket> FClient;
    QByteArray FNick;
    QList<QByteArray> FLines;
    QList<qint64> FAccepted;
    QElapsedTimer FClock;
    int FJoins = 0;
    bool FDropOnAccept = false;
};

} // namespace nettest
