// The YouTube live chat feed against a local server answering as the YouTube Data API
// documentation shows: the video's chat, pages followed by token at the service's pace,
// deletions and bans, the end of the stream and the service's refusals.
#include "networks/YouTube/TYouTubeSource.h"
#include "networks/YouTube/YouTubeChatReader.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::TestHttpServer;
using gvtest::WaitUntil;

namespace {

const QString ChatId
    = QStringLiteral("Cg0KC2pmS2ZQZnlKUmRrKicKGFVDU0o0Z2tWQzZOcnZJSTh1bXp0ZjBPdxILamZLZlBmeUpSZGs");
const QString Key = QStringLiteral("AIzaSy-test-key-never-logged");

QString PageTarget(const QString& Token)
{
    QString target = QStringLiteral("/liveChat/messages?liveChatId=") + ChatId
        + QStringLiteral("&part=snippet%2CauthorDetails");
    if (!Token.isEmpty())
        target += QStringLiteral("&pageToken=") + Token;
    return target + QStringLiteral("&key=") + Key;
}

struct TYouTube {
    TestHttpServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("YTLC");
    TYouTubeSource* Plugin = dynamic_cast<TYouTubeSource*>(Source->Source.get());

    TYouTube()
    {
        Source->SetName(QStringLiteral("Chat"));
        Plugin->Config().SetURL(Server.Url(QString()).toString());
        // Only the service's polling interval paces the pages: the budget is a large one.
        Plugin->Config().SetRefreshRate(0);
        Plugin->SetSetting(QStringLiteral("quota"), 100000000);
        Plugin->SetSetting(
            QStringLiteral("video"), QStringLiteral("https://www.youtube.com/watch?v=jfKfPfyJRdk"));
        Plugin->SetSecret(QStringLiteral("key"), Key);
        Server.Serve(QStringLiteral("/videos"), NetworkFixture(QStringLiteral("youtube_videos.json")),
            "application/json");
    }
    int Pages() const { return RequestsTo(Server, QStringLiteral("/liveChat/messages")).size(); }
};

} // namespace

// Data sources need the program's host.
class YouTubeChat : public gvtest::THostTest { };

TEST(YouTubeVideoId, ReadsEveryAddressFormAndRefusesOthers)
{
    const struct {
        const char* Text;
        const char* Id;
    } cases[] = {
        { "https://www.youtube.com/watch?v=jfKfPfyJRdk", "jfKfPfyJRdk" },
        { "https://www.youtube.com/watch?feature=share&v=jfKfPfyJRdk&t=10", "jfKfPfyJRdk" },
        { "youtube.com/watch?v=jfKfPfyJRdk", "jfKfPfyJRdk" },
        { "https://youtu.be/jfKfPfyJRdk?si=abc", "jfKfPfyJRdk" },
        { "https://m.youtube.com/live/jfKfPfyJRdk?feature=shared", "jfKfPfyJRdk" },
        { "  jfKfPfyJRdk ", "jfKfPfyJRdk" },
        { "https://www.youtube.com/channel/UCSJ4gkVC6NrvII8umztf0Ow", "" },
        { "https://example.com/watch?v=jfKfPfyJRdk", "" },
        { "https://www.youtube.com/watch?v=bad id!", "" },
        { "", "" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(YouTubeVideoId(QString::fromUtf8(item.Text)), QString::fromUtf8(item.Id)) << item.Text;
}

TEST_F(YouTubeChat, FollowsThePagesAndTakesDeletedAndBannedMessagesAwayButNeverOffAir)
{
    LogCapture log;
    TYouTube feed;
    feed.Server.Serve(
        PageTarget(QString()), NetworkFixture(QStringLiteral("youtube_chat_page1.json")), "application/json");
    TestHttpServer::TRoute second = Answer(200, NetworkFixture(QStringLiteral("youtube_chat_page2.json")));
    second.Hold = true;
    feed.Server.Serve(PageTarget(QStringLiteral("GOCf1OP5sZEDIOGD6LLIsZED")), second);
    feed.Server.Serve(PageTarget(QStringLiteral("GPKh2vP5sZEDIKvM8LLIsZED")),
        Answer(200, NetworkFixture(QStringLiteral("youtube_chat_offline.json"))));
    feed.Plugin->SetAutoRefresh(true);
    feed.Source->RefreshData();

    // The spam message was deleted in the same page that brought it: it never shows.
    const QStringList first { "LCC.hello-from-lisbon", "LCC.super-chat-five-dollars",
        "LCC.troll-first-message" };
    ASSERT_TRUE(WaitUntil([&] { return Ids(*feed.Source) == first; }))
        << Ids(*feed.Source).join(' ').toStdString();
    EXPECT_EQ(Describe(*feed.Source->ByID(QStringLiteral("LCC.hello-from-lisbon"))),
        QStringLiteral(
            "LCC.hello-from-lisbon | authorid=UC4uhkxSr5Zt0nLq1h5gQyJg; "
            "avatar[img]=https://yt4.ggpht.com/ytc/rita-avatar=s88-c-k-c0x00ffffff-no-rj; "
            "name=@ritasantos; posted=2026-12-15T04:10:33Z; screenname=@ritasantos; source=YouTube; "
            "text=hello from Lisbon \U0001F44B"));
    EXPECT_EQ(Describe(*feed.Source->ByID(QStringLiteral("LCC.super-chat-five-dollars"))),
        QStringLiteral("LCC.super-chat-five-dollars | amount=$5.00; authorid=UCm8kL3nB2vC1xZ9aS7dF6gH; "
                       "avatar[img]=https://yt4.ggpht.com/ytc/night-owl-avatar=s88-c-k-c0x00ffffff-no-rj; "
                       "name=Night Owl; posted=2026-12-15T04:10:35Z; source=YouTube; "
                       "text=$5.00 from Night Owl: \"keep it going!\""))
        << "a name without \"@\" gives no screen name";

    // The second page is held by the server: asking again now must not send another request.
    ASSERT_TRUE(WaitUntil([&] { return feed.Pages() == 2; }));
    feed.Source->RefreshData();
    gvtest::SpinFor(100);
    EXPECT_EQ(feed.Pages(), 2) << "a page is never asked for while the last one is under way";

    // The Lisbon message is on air when the moderator deletes it.
    TContentItem* onAir = feed.Source->ByID(QStringLiteral("LCC.hello-from-lisbon"));
    onAir->SetStatus(csOnAir);
    feed.Server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return feed.Source->ByID(QStringLiteral("LCC.welcome-back")) != nullptr; }));
    EXPECT_EQ(Ids(*feed.Source),
        (QStringList { "LCC.hello-from-lisbon", "LCC.super-chat-five-dollars", "LCC.welcome-back" }))
        << "the banned author's message is gone";
    ASSERT_EQ(feed.Source->ByID(QStringLiteral("LCC.hello-from-lisbon")), onAir) << "not yanked off air";
    EXPECT_TRUE(onAir->Floated());
    EXPECT_FALSE(feed.Source->IsCandidate(onAir));
    EXPECT_NE(feed.Source->NextItem(), onAir);
    // Once it has left the air it goes.
    onAir->SetStatus(csIdle);
    EXPECT_TRUE(
        WaitUntil([&] { return feed.Source->ByID(QStringLiteral("LCC.hello-from-lisbon")) == nullptr; }));

    // The stream went offline: polling stops and the health says so.
    ASSERT_TRUE(WaitUntil([&] { return feed.Plugin->ChatEnded(); }));
    EXPECT_TRUE(feed.Plugin->Health().AnswerNotes().contains(QLatin1String("chat ended")));
    feed.Source->RefreshData();
    gvtest::SpinFor(600);
    EXPECT_EQ(feed.Pages(), 3);
    EXPECT_EQ(RequestsTo(feed.Server, QStringLiteral("/videos")).size(), 1);
    EXPECT_EQ(RequestsTo(feed.Server, QStringLiteral("/videos"))[0].Target,
        QByteArray("/videos?part=liveStreamingDetails&id=jfKfPfyJRdk&key=") + Key.toLatin1());
    EXPECT_TRUE(log.LinesContaining(Key).empty()) << "the API key stays out of the log";
}

TEST_F(YouTubeChat, WaitsForThePollingIntervalTheServiceAsksFor)
{
    TYouTube feed;
    QByteArray page = NetworkFixture(QStringLiteral("youtube_chat_page2.json"));
    page.replace("\"pollingIntervalMillis\": 300", "\"pollingIntervalMillis\": 1500");
    feed.Server.Serve(PageTarget(QString()), Answer(200, page));
    feed.Server.Serve(PageTarget(QStringLiteral("GPKh2vP5sZEDIKvM8LLIsZED")), Answer(200, page));
    feed.Plugin->SetAutoRefresh(true);
    feed.Source->RefreshData();
    ASSERT_TRUE(WaitUntil([&] { return feed.Pages() == 1; }));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(WaitUntil([&] { return feed.Pages() == 2; }));
    EXPECT_GE(sinceFirst.elapsed(), 1400);
}

TEST_F(YouTubeChat, QuotaAndKeyErrorsShowTheirReason)
{
    LogCapture log;
    const struct {
        const char* Fixture;
        int Status;
        const char* Reason;
    } cases[] = {
        { "youtube_error_quota.json", 403,
            "HTTP status 403: The request cannot be completed because you have exceeded your quota. "
            "(quotaExceeded); the quota renews at midnight Pacific time (" },
        { "youtube_error_key.json", 400,
            "HTTP status 400: API key not valid. Please pass a valid API key. (badRequest) (check the API "
            "key)" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Fixture);
        TYouTube feed;
        feed.Server.Serve(QStringLiteral("/videos"),
            Answer(item.Status, NetworkFixture(QString::fromLatin1(item.Fixture))));
        ASSERT_TRUE(Refresh(*feed.Source));
        EXPECT_TRUE(feed.Plugin->Health().LastError().startsWith(QString::fromUtf8(item.Reason)))
            << feed.Plugin->Health().LastError().toStdString();
        EXPECT_EQ(feed.Source->Count(), 0);
    }
    TYouTube withoutKey;
    withoutKey.Plugin->SetSecret(QStringLiteral("key"), QString());
    ASSERT_TRUE(Refresh(*withoutKey.Source));
    EXPECT_TRUE(withoutKey.Plugin->Health().LastError().startsWith(QLatin1String("No API key is set")));
    EXPECT_EQ(withoutKey.Server.RequestCount(), 0);
    EXPECT_TRUE(log.LinesContaining(Key).empty());
}

// The budget sets the slowest period the pages need, never below the service's interval; the
// health line counts the units of the quota day.
TEST_F(YouTubeChat, TheQuotaBudgetPacesThePagesAndTheHealthLineCountsTheUnits)
{
    const struct {
        int Units;
        int Hours;
        int BudgetMs;
    } budgets[] = {
        { 10000, 4, 7200 }, // the defaults: 2,000 pages in 4 hours
        { 10000, 24, 43200 },
        { 100000, 1, 180 },
    };
    for (const auto& budget : budgets) {
        TYouTube feed;
        feed.Plugin->SetSetting(QStringLiteral("quota"), budget.Units);
        feed.Plugin->SetSetting(QStringLiteral("hours"), budget.Hours);
        EXPECT_EQ(feed.Plugin->BudgetPeriodMs(), budget.BudgetMs) << budget.Units << " in " << budget.Hours;
    }
    const TYouTubeSource fresh;
    EXPECT_EQ(fresh.Setting(QStringLiteral("quota")).toInt(), 10000);
    EXPECT_EQ(fresh.Setting(QStringLiteral("hours")).toInt(), 4);
    EXPECT_EQ(fresh.BudgetPeriodMs(), 7200);

    // 2,000 units over an hour: a page every 9 s although the service asks for 0.3 s.
    TYouTube feed;
    feed.Plugin->SetSetting(QStringLiteral("quota"), 2000);
    feed.Plugin->SetSetting(QStringLiteral("hours"), 1);
    feed.Server.Serve(
        PageTarget(QString()), Answer(200, NetworkFixture(QStringLiteral("youtube_chat_page2.json"))));
    feed.Plugin->SetAutoRefresh(true);
    feed.Source->RefreshData();
    ASSERT_TRUE(WaitUntil([&] { return feed.Pages() == 1; }));
    EXPECT_TRUE(WaitUntil([&] {
        return feed.Plugin->Health().AnswerNotes().contains(
            QStringLiteral("quota: 6 units used today, 1994 left"));
    })) << feed.Plugin->Health().AnswerNotes().toStdString();
    gvtest::SpinFor(2000);
    EXPECT_EQ(feed.Pages(), 1) << "a page came before the budget's period";

    // Midnight in Pacific time, summer and winter, whatever the local zone.
    EXPECT_EQ(TYouTubeSource::QuotaRenewal(QDateTime(QDate(2027, 1, 5), QTime(3, 0), Qt::UTC)).toUTC(),
        QDateTime(QDate(2027, 1, 5), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(TYouTubeSource::QuotaRenewal(QDateTime(QDate(2027, 7, 5), QTime(9, 0), Qt::UTC)).toUTC(),
        QDateTime(QDate(2027, 7, 6), QTime(7, 0), Qt::UTC));
}
