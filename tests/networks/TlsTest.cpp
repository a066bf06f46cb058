// The services speak HTTPS: a feed against a local TLS server whose certificate comes from a test
// authority that the test trusts, and the same server refused once that authority is not trusted.
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;

namespace {

// Answers every request on its connection with one HTTP answer, over TLS, on the main thread.
class TTlsServer {
public:
    explicit TTlsServer(const QByteArray& Body)
        : FBody(Body)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(NetworkFixture(QStringLiteral("tls-server.pem"))));
        config.setPrivateKey(QSslKey(NetworkFixture(QStringLiteral("tls-server.key")), QSsl::Rsa));
        FServer.setSslConfiguration(config);
        QObject::connect(&FServer, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(*socket); });
        });
        if (!FServer.listen(QHostAddress::LocalHost))
            throw std::runtime_error("no TLS test server");
    }
    QString Url() const { return QStringLiteral("https://127.0.0.1:%1/feed").arg(FServer.serverPort()); }

private:
    void Answer(QTcpSocket& Socket)
    {
        if (!Socket.readAll().contains("\r\n\r\n"))
            return;
        // One connection per request: every refresh meets the certificate check afresh.
        Socket.write(
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/rss+xml\r\nContent-Length: "
            + QByteArray::number(FBody.size()) + "\r\n\r\n" + FBody);
        Socket.disconnectFromHost();
    }

    QSslServer FServer;
    QByteArray FBody;
};

// Trusts the test authority while it lives, on top of the system's authorities.
class TTrustTestAuthority {
public:
    TTrustTestAuthority()
        : FPrevious(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration config = FPrevious;
        config.addCaCertificates(QSslCertificate::fromData(NetworkFixture(QStringLiteral("tls-ca.pem"))));
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~TTrustTestAuthority() { QSslConfiguration::setDefaultConfiguration(FPrevious); }

private:
    QSslConfiguration FPrevious;
};

} // namespace

// Data sources need the program's host.
class NetworkTls : public gvtest::THostTest { };

TEST_F(NetworkTls, AFeedReadsATrustedServerAndRefusesAnUntrustedOneWithTheReason)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    LogCapture log;
    TTlsServer server(NetworkFixture(QStringLiteral("rss.xml")));
    const auto makeSource = [&] {
        auto source = MakeNetworkSource("WEBF");
        source->SetName(QStringLiteral("Secure Feed"));
        NetworkOf(*source)->Config().SetURL(server.Url());
        return source;
    };
    auto untrusting = makeSource();
    ASSERT_TRUE(Refresh(*untrusting));
    EXPECT_EQ(untrusting->Count(), 0);
    ASSERT_TRUE(Logged(log, QStringLiteral("Data source \"Secure Feed\": refresh from ") + server.Url()));
    const auto refused
        = log.LinesContaining(QStringLiteral("Data source \"Secure Feed\": refresh from ") + server.Url());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        << refused[0].toStdString();

    TTrustTestAuthority trust;
    auto trusting = makeSource();
    ASSERT_TRUE(Refresh(*trusting));
    EXPECT_EQ(trusting->Count(), 4);
}
