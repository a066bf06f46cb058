// The feed's health: what the operator's panels show of a live source (last success, posts, last
// failure with its kind, failures in a row, rate limit), and one log line per change of state.
#include "content/gsEvents.h"
#include "feeds/TFeedHealth.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using gvtest::TestHttpServer;

namespace {

// Counts the health announcements on a data source's links.
struct THealthEvents {
    int Count = 0;
    void On(int State, void*) { Count += State == evFeedHealthChanged ? 1 : 0; }
};

std::vector<QString> LinesOf(const LogCapture& Log, const QString& Name)
{
    return Log.LinesContaining(QStringLiteral("Data source \"%1\"").arg(Name));
}

} // namespace

// Data sources need the program's host.
class FeedHealth : public gvtest::THostTest { };

TEST_F(FeedHealth, StateFollowsTheReportsAndTheClock)
{
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-05-01T20:00:00Z"), Qt::ISODate);
    TFeedHealth health;
    EXPECT_EQ(health.StateAt(t0, 4000), fhNeverRefreshed);
    EXPECT_EQ(health.ItemsInLastAnswer(), -1);

    EXPECT_FALSE(health.ReportSuccess(12, t0)) << "a first success is no news";
    const struct {
        int AfterMs;
        int PeriodMs;
        TFeedHealthState State;
    } clock[] = {
        { 7999, 4000, fhHealthy }, // within two periods
        { 8001, 4000, fhLate }, { 3600000, 0, fhHealthy }, // automatic refresh off: never late
    };
    for (const auto& c : clock)
        EXPECT_EQ(health.StateAt(t0.addMSecs(c.AfterMs), c.PeriodMs), c.State) << c.AfterMs;
    EXPECT_EQ(health.ItemsInLastAnswer(), 12);

    EXPECT_TRUE(health.ReportFailure(ffHttpStatus, "HTTP status 404 Not Found", t0.addSecs(4)));
    EXPECT_FALSE(health.ReportFailure(ffHttpStatus, "HTTP status 404 Not Found", t0.addSecs(8)));
    EXPECT_TRUE(health.ReportFailure(ffTimeOut, "no data for 30 s", t0.addSecs(12)));
    EXPECT_EQ(health.StateAt(t0.addSecs(12), 4000), fhFailing);
    EXPECT_EQ(health.ConsecutiveFailures(), 3);
    EXPECT_EQ(health.LastError(), "no data for 30 s");
    EXPECT_EQ(health.LastSuccess(), t0) << "a failure keeps the last success";

    // A rate limit holds until its time, then the failure shows again.
    EXPECT_TRUE(health.ReportRateLimited(t0.addSecs(60), "429 Too Many Requests"));
    EXPECT_FALSE(health.ReportRateLimited(t0.addSecs(70), "429 Too Many Requests"));
    EXPECT_EQ(health.StateAt(t0.addSecs(30), 4000), fhRateLimited);
    EXPECT_TRUE(health.Describe(t0.addSecs(30), 4000).contains("429 Too Many Requests"));
    EXPECT_EQ(health.StateAt(t0.addSecs(71), 4000), fhFailing);

    EXPECT_TRUE(health.ReportSuccess(3, t0.addSecs(80))) << "a recovery is news";
    EXPECT_EQ(health.StateAt(t0.addSecs(81), 4000), fhHealthy);
    EXPECT_EQ(health.ConsecutiveFailures(), 0);
    EXPECT_FALSE(health.RateLimitedUntil().isValid());
    EXPECT_EQ(health.LastError(), "no data for 30 s") << "the last error stays readable";
}

// A feed that keeps failing the same way logs once, a new way of failing once more, the recovery
// once; the health tells the kind, the count and the posts of the answer that worked.
TEST_F(FeedHealth, AFailingFeedLogsOncePerChangeAndRecovers)
{
    LogCapture log;
    TestHttpServer server;
    TestHttpServer::TRoute missing;
    missing.Status = 404;
    missing.Body = "<html><body><p>Not here<br></body></html>";
    missing.ContentType = "text/html";
    server.Serve(QStringLiteral("/wall"), missing);

    auto source = MakeSource("ARKT");
    source->SetName(QStringLiteral("Stadium"));
    THealthEvents events;
    const TEventLink link = TEventLink::Of<&THealthEvents::On>(&events);
    source->EventLinks()->Add(link);
    TFeedSource* plugin = PluginOf(*source);
    plugin->Config().SetURL(server.Url(QStringLiteral("/wall")).toString());
    plugin->Config().SetRefreshRate(1);
    source->SetAutoRefresh(true);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return plugin->Health().ConsecutiveFailures() >= 3; }, 20000));
    EXPECT_EQ(plugin->Health().LastFailureKind(), ffHttpStatus);
    EXPECT_EQ(plugin->Health().LastError(), "HTTP status 404 Not Found");
    EXPECT_EQ(plugin->Health().StateAt(QDateTime::currentDateTimeUtc(), plugin->HealthPeriodMs()), fhFailing);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !LinesOf(log, "Stadium").empty(); }));
    EXPECT_EQ(LinesOf(log, "Stadium").size(), 1u);
    EXPECT_GE(events.Count, 3);

    // The service now sends its error page with a 200: not the expected format.
    server.Serve(QStringLiteral("/wall"), missing.Body, "text/html");
    ASSERT_TRUE(
        gvtest::WaitUntil([&] { return plugin->Health().LastFailureKind() == ffNotExpectedFormat; }, 20000));
    const int failures = plugin->Health().ConsecutiveFailures();
    ASSERT_TRUE(
        gvtest::WaitUntil([&] { return plugin->Health().ConsecutiveFailures() >= failures + 2; }, 20000));
    EXPECT_TRUE(plugin->Health().LastError().contains("HTML")) << plugin->Health().LastError().toStdString();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return LinesOf(log, "Stadium").size() >= 2; }));
    EXPECT_EQ(LinesOf(log, "Stadium").size(), 2u);

    server.Serve(QStringLiteral("/wall"), Fixture(QStringLiteral("arktan.xml")), "application/xml");
    ASSERT_TRUE(gvtest::WaitUntil([&] { return plugin->Health().LastFailureKind() == ffNone; }, 20000));
    EXPECT_EQ(plugin->Health().ItemsInLastAnswer(), 2);
    EXPECT_EQ(plugin->Health().StateAt(QDateTime::currentDateTimeUtc(), plugin->HealthPeriodMs()), fhHealthy);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return LinesOf(log, "Stadium").size() >= 3; }));
    gvtest::SpinFor(1500);
    const std::vector<QString> lines = LinesOf(log, "Stadium");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].contains("works again")) << lines[2].toStdString();
    source->SetAutoRefresh(false);
    source->EventLinks()->Remove(link);
}

// What only a plug-in can tell (a credential missing, a rate limit) goes through the frame's two
// calls: logged once, kept in the health, announced to the data source's views.
TEST_F(FeedHealth, PluginReportsAreLoggedOnceAndAnnounced)
{
    LogCapture log;
    auto source = MakeSource("WAYI");
    source->SetName(QStringLiteral("Mentions"));
    THealthEvents events;
    const TEventLink link = TEventLink::Of<&THealthEvents::On>(&events);
    source->EventLinks()->Add(link);
    TFeedSource* plugin = PluginOf(*source);
    for (int i = 0; i < 3; ++i)
        plugin->ReportFailure(QStringLiteral("401: check the access token in the source's settings"));
    const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(900);
    plugin->ReportRateLimited(until, QStringLiteral("15 requests per 15 minutes"));
    plugin->ReportRateLimited(until, QStringLiteral("15 requests per 15 minutes"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return events.Count == 5; }));
    EXPECT_EQ(plugin->Health().ConsecutiveFailures(), 3);
    EXPECT_EQ(plugin->Health().RateLimitedUntil(), until);
    EXPECT_EQ(plugin->Health().StateAt(QDateTime::currentDateTimeUtc(), 0), fhRateLimited);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return LinesOf(log, "Mentions").size() >= 2; }));
    gvtest::SpinFor(100);
    const std::vector<QString> lines = LinesOf(log, "Mentions");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].endsWith("failed: 401: check the access token in the source's settings"));
    EXPECT_TRUE(lines[1].contains("15 requests per 15 minutes"));
    source->EventLinks()->Remove(link);
}
