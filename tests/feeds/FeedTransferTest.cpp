// Transfers against slow, huge, endless, trickling and failing servers: a refresh lets a running
// transfer finish, every answer is bounded in size and time, the posts are read off the main
// thread, and every failed refresh leaves one log line with its reason.
#include "content/gsEvents.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHost.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace feedtest;
using gvtest::TestHttpServer;

namespace {

struct TFeed {
    const char* FourCC;
    const char* Fixture;
    int Posts;
};
const TFeed Feeds[] = { { "MASS", "massrelevance.xml", 3 }, { "ARKT", "arktan.xml", 2 },
    { "NEVN", "neverno.xml", 2 }, { "WAYI", "wayin.xml", 2 }, { "BRSQ", "brisquel.xml", 3 } };

// The log lines that name the data source Name.
std::vector<QString> FailuresOf(const LogCapture& Log, const QString& Name)
{
    return Log.LinesContaining(QStringLiteral("Data source \"%1\": refresh from ").arg(Name));
}

} // namespace

// The answer takes longer than two refresh periods: the ticks in between are skipped instead of
// restarting the transfer, so the posts do arrive, from one request.
// The data sources and rundowns of these tests need the process host.
using FeedTransfer = gvtest::THostTest;

TEST_F(FeedTransfer, ASlowServerDeliversAcrossSeveralTicks)
{
    TestHttpServer server;
    std::vector<std::unique_ptr<TLiveDataSource>> sources;
    for (const TFeed& feed : Feeds) {
        TestHttpServer::TRoute slow;
        slow.Body = Fixture(QString::fromLatin1(feed.Fixture));
        slow.DelayMs = 2600;
        const QString path = QStringLiteral("/%1").arg(QString::fromLatin1(feed.FourCC));
        server.Serve(path, slow);
        sources.push_back(MakeSource(feed.FourCC));
        TFeedSource* plugin = PluginOf(*sources.back());
        plugin->Config().SetURL(server.Url(path).toString());
        plugin->Config().SetRefreshRate(1);
        sources.back()->SetAutoRefresh(true);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(Feeds[i].FourCC);
        EXPECT_TRUE(gvtest::WaitUntil([&] { return sources[i]->Count() == Feeds[i].Posts; }, 20000));
        EXPECT_EQ(server.RequestCount(QStringLiteral("/%1").arg(QString::fromLatin1(Feeds[i].FourCC))), 1)
            << "the first request delivered";
    }
    for (auto& source : sources)
        source->SetAutoRefresh(false);
}

// A refresh that comes while a transfer runs changes nothing: the running transfer completes,
// also when automatic refresh is switched off meanwhile.
TEST_F(FeedTransfer, ARefreshDuringATransferLetsItFinish)
{
    for (const char* fourCC : { "NEVN", "BRSQ" }) {
        SCOPED_TRACE(fourCC);
        TestHttpServer server;
        TestHttpServer::TRoute held;
        held.Hold = true;
        held.Body = Fixture(
            QByteArray(fourCC) == "NEVN" ? QStringLiteral("neverno.xml") : QStringLiteral("brisquel.xml"));
        server.Serve(QStringLiteral("/held"), held);
        server.Serve(QStringLiteral("/other"), "<rss/>", "application/xml");
        auto source = MakeSource(fourCC);
        TFeedSource* plugin = PluginOf(*source);
        plugin->Config().SetURL(server.Url(QStringLiteral("/held")).toString());
        source->SetAutoRefresh(true);
        source->RefreshData();
        ASSERT_TRUE(gvtest::WaitUntil([&] { return server.RequestCount(QStringLiteral("/held")) == 1; }));
        plugin->Config().SetURL(server.Url(QStringLiteral("/other")).toString());
        source->RefreshData();
        source->SetAutoRefresh(false);
        gvtest::SpinFor(300);
        EXPECT_EQ(server.RequestCount(), 1);
        EXPECT_TRUE(plugin->Busy());
        server.ReleaseHeld();
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !plugin->Busy(); }));
        EXPECT_EQ(source->Count(), QByteArray(fourCC) == "NEVN" ? 2 : 3);
    }
}

// Answers past the limit, announced or streamed, are stopped without a post read; the source keeps
// what it had and works on.
TEST_F(FeedTransfer, OversizedAnswersAreStoppedAtTheLimit)
{
    LogCapture log;
    TestHttpServer server;
    const QByteArray fixture = Fixture(QStringLiteral("wayin.xml"));
    server.Serve(QStringLiteral("/feed"), fixture, "application/xml");

    // The whole fixture repeated: posts for the reader, had it been read.
    TestHttpServer::TRoute announced;
    announced.Body = fixture;
    announced.Endless = true;
    announced.AnnouncedLength = 200 * 1024 * 1024;
    server.Serve(QStringLiteral("/announced"), announced);
    TestHttpServer::TRoute endless;
    endless.Body = fixture;
    endless.Endless = true;
    server.Serve(QStringLiteral("/endless"), endless);
    TestHttpServer::TRoute gzip;
    gzip.Body = fixture + QByteArray(3 * 1024 * 1024, ' ');
    gzip.Encoding = TestHttpServer::heGzip;
    server.Serve(QStringLiteral("/gzip"), gzip);

    const struct {
        const char* Path;
        const char* Reason;
    } cases[] = {
        { "/announced", "failed: the answer announces 200 MB, over the limit of 2 MB" },
        { "/endless", "failed: the answer is larger than the limit of 2 MB" },
        { "/gzip", "failed: the answer does not decode as gzip within 2 MB" },
    };
    auto source = MakeSource("WAYI");
    source->SetName(QStringLiteral("Wall"));
    TFeedSource* plugin = PluginOf(*source);
    plugin->SetMaxAnswerBytes(2 * 1024 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        source->ClearAllItems();
        const qint64 sentBefore = server.BodyBytesSent();
        ASSERT_TRUE(RefreshFrom(*source, server.Url(QString::fromLatin1(c.Path))));
        EXPECT_EQ(source->Count(), 0);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !FailuresOf(log, "Wall").empty(); }));
        const std::vector<QString> lines = FailuresOf(log, "Wall");
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.back().endsWith(QString::fromLatin1(c.Reason))) << lines.back().toStdString();
        // The endless streams stop once the client has gone.
        gvtest::SpinFor(200);
        EXPECT_LT(server.BodyBytesSent() - sentBefore, 32 * 1024 * 1024);

        ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/feed"))));
        EXPECT_EQ(source->Count(), 2);
        // The recovery is logged too; the next failure is news again.
        ASSERT_TRUE(gvtest::WaitUntil([&] { return FailuresOf(log, "Wall").size() == 2; }));
        EXPECT_TRUE(FailuresOf(log, "Wall").back().contains("works again"));
        log.Clear();
    }
}

// A server that trickles a byte at a time never trips the inactivity time-out; the deadline ends
// the transfer and the next tick asks again.
TEST_F(FeedTransfer, ATrickleIsEndedByTheDeadlineAndRetriedAtTheNextTick)
{
    LogCapture log;
    TestHttpServer server;
    TestHttpServer::TRoute trickle;
    trickle.Body = Fixture(QStringLiteral("brisquel.xml"));
    trickle.ChunkBytes = 1;
    trickle.ChunkIntervalMs = 50;
    trickle.Endless = true;
    server.Serve(QStringLiteral("/wall"), trickle);

    auto source = MakeSource("BRSQ");
    source->SetName(QStringLiteral("Trickled"));
    TFeedSource* plugin = PluginOf(*source);
    plugin->SetDeadlineMs(1500);
    plugin->Config().SetURL(server.Url(QStringLiteral("/wall")).toString());
    plugin->Config().SetRefreshRate(1);
    source->SetAutoRefresh(true);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return server.RequestCount(QStringLiteral("/wall")) >= 2; }, 20000));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !FailuresOf(log, "Trickled").empty(); }));
    EXPECT_TRUE(FailuresOf(log, "Trickled").front().endsWith("failed: not complete after 1.5 s"));
    EXPECT_EQ(source->Count(), 0);

    // The server recovers: the next tick's transfer delivers.
    server.Serve(QStringLiteral("/wall"), Fixture(QStringLiteral("brisquel.xml")), "application/rss+xml");
    EXPECT_TRUE(gvtest::WaitUntil([&] { return source->Count() == 3; }, 20000));
    source->SetAutoRefresh(false);
}

// Every way a refresh can fail writes exactly one line naming the data source and the reason; the
// address is logged without its query, which may hold an access key.
TEST_F(FeedTransfer, AFailingRefreshLogsOneLineWithItsReason)
{
    LogCapture log;
    TestHttpServer server;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = probe.serverPort();
    probe.close();
    // Answers a TLS handshake with plain text.
    QTcpServer notTls;
    notTls.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&notTls, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = notTls.nextPendingConnection())
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });

    TestHttpServer::TRoute error;
    error.Status = 500;
    error.Body = Fixture(QStringLiteral("error.html"));
    server.Serve(QStringLiteral("/500"), error);
    server.Serve(QStringLiteral("/json"), "{\"statuses\": []}", "application/json");
    TestHttpServer::TRoute stalled;
    stalled.Body = Fixture(QStringLiteral("arktan.xml"));
    stalled.StallAfterBytes = 40;
    server.Serve(QStringLiteral("/stalled"), stalled);
    TestHttpServer::TRoute cut;
    cut.Body = Fixture(QStringLiteral("arktan.xml"));
    cut.CutAfterBytes = 100;
    server.Serve(QStringLiteral("/cut"), cut);

    const QString plain = server.Url(QString()).toString();
    const struct {
        QString Url;
        QString Logged;
        // What the feed's health makes of it.
        TFeedFailure Kind;
    } cases[] = {
        { QStringLiteral("http://127.0.0.1:%1/f?key=secret").arg(deadPort),
            QStringLiteral("http://127.0.0.1:%1/f failed: Connection refused").arg(deadPort),
            ffConnectionRefused },
        { plain + "/500?key=secret", plain + "/500 failed: HTTP status 500 Internal Server Error",
            ffHttpStatus },
        { plain + "/json", plain + "/json failed: the answer is not an XML document", ffNotExpectedFormat },
        { plain + "/stalled", plain + "/stalled failed: no data for 0.7 s", ffTimeOut },
        { plain + "/cut", plain + "/cut failed: Connection closed", ffOther },
        { QStringLiteral("https://127.0.0.1:%1/tls").arg(notTls.serverPort()),
            QStringLiteral("https://127.0.0.1:%1/tls failed: ").arg(notTls.serverPort()), ffTls },
        { QStringLiteral("http://no-such-host.invalid/feed"),
            QStringLiteral("http://no-such-host.invalid/feed failed: Host no-such-host.invalid not found"),
            ffHostNotFound },
        { QStringLiteral("not a url"), QStringLiteral(" failed: Protocol \"\" is unknown"), ffOther },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        auto source = MakeSource("ARKT");
        source->SetName(QStringLiteral("Failing"));
        PluginOf(*source)->SetTransferTimeoutMs(700);
        ASSERT_TRUE(RefreshFrom(*source, QUrl(c.Url)));
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !FailuresOf(log, "Failing").empty(); }));
        gvtest::SpinFor(100);
        const std::vector<QString> lines = FailuresOf(log, "Failing");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.front().contains(c.Logged)) << lines.front().toStdString();
        EXPECT_FALSE(lines.front().contains("secret"));
        const TFeedHealth& health = PluginOf(*source)->Health();
        EXPECT_EQ(health.LastFailureKind(), c.Kind);
        EXPECT_EQ(health.ConsecutiveFailures(), 1);
        EXPECT_TRUE(lines.front().endsWith(health.LastError())) << health.LastError().toStdString();
        log.Clear();
    }

    // A refresh that works writes nothing.
    server.Serve(QStringLiteral("/ok"), Fixture(QStringLiteral("arktan.xml")), "application/xml");
    auto source = MakeSource("ARKT");
    source->SetName(QStringLiteral("Failing"));
    ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/ok"))));
    EXPECT_EQ(source->Count(), 2);
    gvtest::SpinFor(200);
    EXPECT_TRUE(FailuresOf(log, "Failing").empty());
}

// The posts are read on a worker thread: a source deleted while its answer is being read goes
// at once, and the reading's posts go with the reading.
TEST_F(FeedTransfer, ASourceDeletedWhileItsAnswerIsReadIsSafe)
{
    TestHttpServer server;
    QByteArray big = "<root>";
    for (int i = 0; i < 20000; ++i)
        big += "<status><id>" + QByteArray::number(i) + "</id><text>post number " + QByteArray::number(i)
            + "</text><user><name>n</name><screen_name>s</screen_name></user></status>";
    big += "</root>";
    server.Serve(QStringLiteral("/big"), big, "application/xml");
    for (int round = 0; round < 5; ++round) {
        auto source = MakeSource("MASS");
        TFeedSource* plugin = PluginOf(*source);
        plugin->Config().SetURL(server.Url(QStringLiteral("/big")).toString());
        source->RefreshData();
        // Deleted at different points of the transfer and the reading.
        gvtest::WaitUntil([&] { return !plugin->Busy(); }, 40 * round);
        source.reset();
    }
    // The readings still under way end with nobody to hand their posts to.
    gvtest::SpinFor(1500);
    auto source = MakeSource("MASS");
    ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/big"))));
    EXPECT_EQ(source->Count(), source->Config().MaxItems);
}

// A source that keeps its newest MaxItems gets only the posts that can stay: the earlier posts
// of a long answer no longer pass through the rundown on the main thread only to be trimmed.
TEST_F(FeedTransfer, ALongAnswerHandsOnlyThePostsThatCanStayToTheMainThread)
{
    struct TCounter {
        int Added = 0;
        void OnEvent(int State, void*) { Added += State == evItemAdded; }
    } counter;
    QByteArray answer = "<root>";
    for (int i = 1; i <= 10; ++i)
        answer += "<status><id>" + QByteArray::number(i) + "</id><text>post</text></status>";
    answer += "</root>";
    TestHttpServer server;
    server.Serve(QStringLiteral("/f"), answer, "application/xml");
    auto source = MakeSource("MASS");
    source->Config().MaxItems = 3;
    source->EventLinks()->Add(TEventLink::Of<&TCounter::OnEvent>(&counter));
    ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/f"))));
    EXPECT_EQ(Ids(*source), (QStringList { "8", "9", "10" }));
    EXPECT_EQ(counter.Added, 3);
    source->EventLinks()->Remove(TEventLink::Of<&TCounter::OnEvent>(&counter));
}
