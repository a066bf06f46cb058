// The control server against hostile clients over real sockets on 127.0.0.1: broken and
// smuggled requests, clients that never read or trickle their heads, oversized WebSocket
// messages, and token guesses by every way in and from many addresses.
#include "api/TRefusalLog.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/RawHttpClient.h"

#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace controltest;

namespace {

// The program's resident memory in bytes.
qint64 ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

} // namespace

class HostileClients : public ControlFixture { };

TEST_F(HostileClients, BrokenAndSmuggledRequestsAreRefusedAsHttpSays)
{
    TPlaylist* show = MakePlaylist(LowerThird, { "a", "b", "c" });
    show->SetNextItem(show->ByID("a"));
    const QByteArray advance = "POST " + SourcePath(*show, "/advance").toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + "Authorization: Bearer " + Token
        + "\r\nContent-Length: 0\r\n\r\n";
    const QByteArray auth = "Authorization: Bearer " + Token + "\r\n";
    struct TCase {
        const char* What;
        QByteArray Raw;
        int Status;
        bool Closes;
    } cases[] = {
        // The last Content-Length would frame the advance as a request of its own.
        { "two Content-Length",
            "POST /api/v1/gpi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth
                + "Content-Length: 0\r\nContent-Length: " + QByteArray::number(advance.size()) + "\r\n\r\n"
                + advance,
            400, true },
        { "two Host",
            "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n" + auth + "\r\n", 400,
            true },
        { "CR in a value", "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\rb\r\n" + auth + "\r\n",
            400, true },
        { "NUL in a value",
            "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a" + QByteArray(1, '\0') + "b\r\n" + auth
                + "\r\n",
            400, true },
        { "HTTP/1.1 without Host", "GET /api/v1/sources HTTP/1.1\r\n" + auth + "\r\n", 400, true },
        { "a folded line",
            "GET /api/v1/sources HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\r\n b\r\n" + auth + "\r\n", 400,
            true },
        { "space before the colon", "GET /api/v1/sources HTTP/1.1\r\nHost : 127.0.0.1\r\n" + auth + "\r\n",
            400, true },
        { "another expectation",
            "POST /api/v1/gpi HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth
                + "Expect: something\r\nContent-Length: 2\r\n\r\n{}",
            417, true },
        // Answered at once, not after the idle time-out.
        { "bare LF", "GET /api/v1/sources HTTP/1.1\nHost: 127.0.0.1\n" + auth.chopped(2) + "\n\n", 200,
            false },
        { "HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 200, true },
    };
    for (const TCase& test : cases) {
        THttpClient client(Port());
        const THttpAnswer answer = client.SendRaw(test.Raw);
        EXPECT_EQ(answer.Status, test.Status) << test.What << ": " << answer.Body.toStdString();
        if (test.Closes)
            EXPECT_TRUE(gvtest::WaitUntil([&client] { return !client.Connected(); })) << test.What;
        else
            EXPECT_EQ(client.Send("GET", "/api/v1/program", Token).Status, 200)
                << test.What << ": kept alive";
    }
    EXPECT_EQ(show->NextItem(), show->ByID("a")) << "the smuggled advance never ran";
}

TEST_F(HostileClients, ExpectContinueIsAnsweredAfterTheHeadAndTheToken)
{
    const QByteArray body = "{\"board\":1,\"pin\":1}";
    const auto head = [&](const QByteArray& Token) {
        return "POST /api/v1/gpi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token
            + "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n";
    };
    THttpClient good(Port());
    EXPECT_EQ(good.SendRaw(head(Token)).Status, 100) << "before the body is sent";
    EXPECT_EQ(good.SendRaw(body).Status, 200);
    THttpClient wrong(Port());
    EXPECT_EQ(wrong.SendRaw(head("guess")).Status, 401) << "refused without waiting for the body";
    EXPECT_TRUE(gvtest::WaitUntil([&wrong] { return !wrong.Connected(); }));
}

TEST_F(HostileClients, HeadGetsNoBodyAndTheConnectionStaysInStep)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, Port());
    socket.write(
        "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /api/v1/program HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Bearer "
        + Token + "\r\n\r\n");
    QByteArray received;
    ASSERT_TRUE(gvtest::WaitUntil([&] {
        received += socket.readAll();
        return received.count("HTTP/1.1 200") == 2 && received.endsWith("}");
    })) << received.toStdString();
    const qsizetype firstEnd = received.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(received.mid(firstEnd).startsWith("HTTP/1.1 200"))
        << "the second answer follows the head at once";
    EXPECT_NE(received.left(firstEnd).indexOf("Content-Length: "), -1) << "the page's length is told";
}

TEST_F(HostileClients, AClientThatReadsNothingGetsNoMoreAnswersQueued)
{
    const QByteArray one = "GET /moderation.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    constexpr int Requests = 20000;
    const QByteArray all = one.repeated(Requests);
    const qint64 before = ResidentBytes();
    TRawClient client(Port());
    std::atomic<bool> written = false;
    std::thread writer([&] { written = client.WriteAll(all); });
    const bool stalled
        = gvtest::WaitUntil([&] { return written && Control->StalledConnectionCount() == 1; }, 30000);
    EXPECT_TRUE(stalled) << "the server stops reading a client that reads nothing";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer's quarantine keeps freed memory resident, so the figure holds only without one.
    const qint64 growth = ResidentBytes() - before;
    EXPECT_LT(growth, 10 * 1024 * 1024) << growth / 1024 << " KiB";
#else
    Q_UNUSED(before);
#endif
    // Once it reads, it gets every answer.
    std::atomic<int> answered = -1;
    std::thread reader([&] { answered = client.ReadAnswers(Requests, 200); });
    EXPECT_TRUE(gvtest::WaitUntil([&] { return answered >= 0; }, 60000));
    writer.join();
    reader.join();
    EXPECT_EQ(answered, Requests);
}

TEST_F(HostileClients, SlowHeadsGetADeadlineAndOneAddressCannotLockOthersOut)
{
    const QHostAddress slowAddress(QStringLiteral("127.0.0.3"));
    std::vector<std::unique_ptr<THttpClient>> slow;
    for (int i = 0; i < TControlServer::MaxConnectionsPerClient; ++i) {
        slow.push_back(std::make_unique<THttpClient>(Port(), QList<QSslCertificate>(), slowAddress));
        slow.back()->Write("GET /api/v1/sources HTTP/1.1\r\n");
    }
    // One byte each at a time, well inside the idle time-out.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&slow] {
        for (auto& client : slow)
            client->Write("X");
    });
    drip.start(500);
    THttpClient over(Port(), {}, slowAddress);
    EXPECT_TRUE(gvtest::WaitUntil([&over] { return !over.Connected(); }))
        << "one more from that address is closed";
    THttpClient other(Port(), {}, QHostAddress(QStringLiteral("127.0.0.4")));
    EXPECT_EQ(other.Send("GET", "/api/v1/sources", Token).Status, 200) << "another address is served";
    for (auto& client : slow)
        EXPECT_EQ(client->Receive(TControlServer::HeadTimeoutMs + 20000).Status, 408);
}

TEST_F(HostileClients, EventSocketMessagesAreBoundedBeforeTheyAreRead)
{
    const QByteArray ownOrigin = QStringLiteral("http://127.0.0.1:%1").arg(Port()).toLatin1();
    TEventsClient stranger(Port(), {}, -1, ownOrigin);
    ASSERT_TRUE(
        gvtest::WaitUntil([&] { return stranger.Socket.state() == QAbstractSocket::ConnectedState; }));
    stranger.Socket.sendTextMessage(QString(int(TControlServer::MaxUnauthorizedMessageBytes) + 1, u'x'));
    EXPECT_TRUE(
        gvtest::WaitUntil([&] { return stranger.Socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.Socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);

    TEventsClient member(Port(), Token);
    ASSERT_FALSE(member.WaitFor("hello").isEmpty());
    member.Socket.sendTextMessage(QString(int(TControlServer::MaxUnauthorizedMessageBytes) * 4, u'x'));
    member.Socket.ping();
    QSignalSpy pong(&member.Socket, &QWebSocket::pong);
    EXPECT_TRUE(pong.wait(10000)) << "an authenticated client may send more than 4 KiB";
    member.Socket.sendTextMessage(QString(int(TControlServer::MaxMessageBytes) + 1, u'x'));
    EXPECT_TRUE(
        gvtest::WaitUntil([&] { return member.Socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(member.Socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

TEST_F(HostileClients, EveryWayInCountsTowardsOneThrottle)
{
    const QByteArray ownOrigin = QStringLiteral("http://127.0.0.1:%1").arg(Port()).toLatin1();
    const auto closedSocket = [&](TEventsClient& Events) {
        return gvtest::WaitUntil([&] { return Events.Socket.state() == QAbstractSocket::UnconnectedState; });
    };
    const QString guess = QStringLiteral("{\"type\":\"auth\",\"token\":\"guess\"}");
    // One wrong token each way: an HTTP request, an upgrade's Authorization, a socket's first message.
    THttpClient http(Port());
    EXPECT_EQ(http.Send("GET", "/api/v1/sources", "guess").Status, 401);
    TEventsClient upgrade(Port(), "guess");
    EXPECT_TRUE(closedSocket(upgrade));
    EXPECT_TRUE(upgrade.Messages.isEmpty());
    TEventsClient message(Port(), {}, -1, ownOrigin);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return message.Socket.state() == QAbstractSocket::ConnectedState; }));
    message.Socket.sendTextMessage(guess);
    EXPECT_TRUE(closedSocket(message));

    // The three used up the free failures together: the next socket guess waits before its close.
    TEventsClient held(Port(), {}, -1, ownOrigin);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return held.Socket.state() == QAbstractSocket::ConnectedState; }));
    QElapsedTimer waited;
    waited.start();
    held.Socket.sendTextMessage(guess);
    EXPECT_TRUE(closedSocket(held));
    EXPECT_GE(waited.elapsed(), TAuthThrottle::FirstDelayMs - 50);
    EXPECT_EQ(held.Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    waited.restart();
    // The right token still gets in, after its wait.
    EXPECT_EQ(http.Send("GET", "/api/v1/sources", Token).Status, 200);
    EXPECT_GE(waited.elapsed(), 2 * TAuthThrottle::FirstDelayMs - 50);
    // An upgrade with the right token now opens at once.
    TEventsClient member(Port(), Token);
    EXPECT_FALSE(member.WaitFor("hello").isEmpty()) << "the right token starts the address afresh";
}

TEST_F(HostileClients, GuessesFromManyAddressesAreBoundTogether)
{
    constexpr int Addresses = 200, GuessesEach = 3;
    QElapsedTimer flood;
    flood.start();
    int heard = 0, refused = 0;
    for (int guess = 0; guess < GuessesEach; ++guess)
        for (int i = 0; i < Addresses; ++i) {
            THttpClient client(Port(), {}, QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)));
            const int status = client.Send("GET", "/api/v1/sources", "guess").Status;
            heard += status == 401;
            refused += status == 429;
        }
    const qint64 seconds = flood.elapsed() / 1000 + 1;
    EXPECT_EQ(heard + refused, Addresses * GuessesEach);
    // Each address is heard once; after that only the global rate.
    EXPECT_LE(heard, Addresses + TAuthThrottle::GlobalFailuresPerSecond * seconds) << seconds << " s";
    THttpClient fresh(Port(), {}, QHostAddress(QStringLiteral("127.0.2.1")));
    EXPECT_EQ(fresh.Send("GET", "/api/v1/sources", Token).Status, 200)
        << "an address that never failed gets in";
}

TEST(AuthThrottle, AClientIsItsIpv4AddressOrItsIpv6Slash64)
{
    struct TCase {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        { "2001:db8::1", "2001:db8::ffff:1", true },
        { "2001:db8:0:0:1::1", "2001:db8::2", true },
        { "2001:db8:0:1::1", "2001:db8::1", false },
        { "::ffff:10.0.0.1", "10.0.0.1", true },
        { "10.0.0.1", "10.0.0.2", false },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(TAuthThrottle::ClientOf(QHostAddress(QLatin1String(test.A)))
                == TAuthThrottle::ClientOf(QHostAddress(QLatin1String(test.B))),
            test.Same)
            << test.A << " " << test.B;
}

TEST(RefusalLog, RepeatedRefusalsAreOneLineAMinutePerClient)
{
    QStringList lines;
    TRefusalLog log([&lines](const QString& Line) { lines << Line; });
    log.Refused("10.0.0.1", "GET /api/v1/sources (401)", 0);
    for (int i = 1; i < 4000; ++i)
        log.Refused("10.0.0.1", "an event socket", i * 10);
    log.Refused("10.0.0.2", "an event socket", 100);
    log.Flush(59999);
    ASSERT_EQ(lines.size(), 2) << "the first of each client at once, nothing more within the minute";
    EXPECT_TRUE(lines[0].contains("GET /api/v1/sources (401) from 10.0.0.1"));
    log.Flush(60000);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains("3999 more from 10.0.0.1")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("an event socket"));
    // Still refused: counted on; then quiet for a minute: forgotten, and the next is logged at once.
    log.Refused("10.0.0.1", "an event socket", 61000);
    log.Flush(120000);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].contains("1 more from 10.0.0.1"));
    log.Flush(180000);
    log.Refused("10.0.0.1", "an event socket", 181000);
    EXPECT_EQ(lines.size(), 5);
}
