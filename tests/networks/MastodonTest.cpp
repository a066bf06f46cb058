// The Mastodon feed against a local server answering as the Mastodon API documentation shows.
#include "networks/Mastodon/TMastodonSource.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::TestHttpServer;

namespace {

// Holds no query, because RequestsTo cuts the query off a request's target before comparing it
// with the path.
const QString TagPath = QStringLiteral("/api/v1/timelines/tag/news");

// Server is declared first so that its address is known when the source is set up and it outlives
// the source. Plugin is borrowed from Source, as the dynamic type behind the MSTD code.
struct TMastodon {
    TestHttpServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("MSTD");
    TMastodonSource* Plugin = dynamic_cast<TMastodonSource*>(Source->Source.get());

    TMastodon()
    {
        Source->SetName(QStringLiteral("Mastodon Source"));
        // An empty path gives the server's base address; the source adds the API path itself.
        Plugin->Config().SetURL(Server.Url(QString()).toString());
        // The tag is entered with its hash sign, yet the request must go to ".../tag/news", so
        // every test here also relies on the sign being dropped.
        Plugin->SetSetting(QStringLiteral("tag"), QStringLiteral("#news"));
        Server.Serve(TagPath, NetworkFixture(QStringLiteral("mastodon_tag.json")), "application/json");
    }
};

const QString Avatar = QStringLiteral(
    "https://files.mastodon.social/accounts/avatars/000/000/001/original/d96d39a0abb45b92.jpg");

} // namespace

// Data sources need the program's host.
class Mastodon : public gvtest::THostTest { };

TEST_F(Mastodon, MapsStatusesAndSkipsBoostsAndWarnedPostsByDefault)
{
    TMastodon feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    // With default settings one status of the fixture is left. Its link text shows the visible
    // part plus an ellipsis, as HtmlToPlainText builds it for hlMastodon.
    EXPECT_EQ(Rows(*feed.Source),
        (QStringList {
            QStringLiteral(
                "103270115826048975 | attachment[img]=https://files.mastodon.social/media_attachments/files/"
                "022/345/792/original/57859aede991da25.jpeg; avatar[img]=")
                + Avatar
                + QStringLiteral(
                    "; link=https://mastodon.social/@Gargron/103270115826048975; name=Eugen; "
                    "posted=2019-12-08T03:48:33Z; screenname=@Gargron; source=Mastodon; text=\"I lost my "
                    "inheritance with one wrong digit on my sort code\" theguardian.com/money/2019/dec\u2026 "
                    "#news"),
        }));
    const auto requests = RequestsTo(feed.Server, TagPath);
    ASSERT_EQ(requests.size(), 1);
    // By default the query holds just the limit of 40; the other parameters appear once their
    // options are set, as the next test shows.
    EXPECT_EQ(requests[0].Target, QByteArray("/api/v1/timelines/tag/news?limit=40"));
    EXPECT_FALSE(requests[0].Headers.contains("authorization")) << "anonymous without a token";
}

TEST_F(Mastodon, OptionsTakeBoostsAndWarnedPostsInAndNarrowTheRequest)
{
    TMastodon feed;
    // The options have to be set before the refresh, as they shape both the request and the choice
    // of statuses. The first two let more statuses in, the next two add query parameters, and the
    // limit replaces the default of 40.
    feed.Plugin->SetSetting(QStringLiteral("excludeboosts"), false);
    feed.Plugin->SetSetting(QStringLiteral("includecw"), true);
    feed.Plugin->SetSetting(QStringLiteral("localonly"), true);
    feed.Plugin->SetSetting(QStringLiteral("onlymedia"), true);
    feed.Plugin->SetSetting(QStringLiteral("limit"), 20);
    // The token goes in through SetSecret rather than SetSetting and comes out as the Bearer
    // header checked below.
    feed.Plugin->SetSecret(QStringLiteral("token"), QStringLiteral("instance-token"));
    ASSERT_TRUE(Refresh(*feed.Source));
    // A post boosted twice is one item under the boosted post's ID, with its author and media.
    EXPECT_EQ(Ids(*feed.Source),
        (QStringList {
            "103270115826048975", "103270115826048960", "103270115826048950", "103270115826048940" }));
    EXPECT_EQ(Describe(*feed.Source->ByID(QStringLiteral("103270115826048960"))),
        QStringLiteral(
            "103270115826048960 | "
            "attachment[img]=https://files.mastodon.social/media_attachments/files/022/546/"
            "306/small/dab9a597f68b9745.png; avatar[img]=https://files.mastodon.social/accounts/avatars/000/"
            "023/634/original/6ca8804dc46800ad.png; link=https://chaos.social/@kernpanik/103270115826048960; "
            "name=kernpanik; posted=2019-12-08T03:40:00Z; repost=1; screenname=@kernpanik@chaos.social; "
            "source=Mastodon; text=Caught on the hop. \U0001F63A #cats (photo: @kernpanik)"))
        << "a boost is marked a repost, for the filters";
    const auto requests = RequestsTo(feed.Server, TagPath);
    ASSERT_EQ(requests.size(), 1);
    // Compares the whole target, so the order of the parameters counts as well.
    EXPECT_EQ(
        requests[0].Target, QByteArray("/api/v1/timelines/tag/news?limit=20&local=true&only_media=true"));
    EXPECT_EQ(requests[0].Headers.value("authorization"), QByteArray("Bearer instance-token"));
}

TEST_F(Mastodon, TheSecondRefreshAsksOnlyForNewerPosts)
{
    TMastodon feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    // Replaces the answer for the same path, so the second refresh gets only the newer statuses.
    feed.Server.Serve(TagPath, NetworkFixture(QStringLiteral("mastodon_tag_newer.json")), "application/json");
    ASSERT_TRUE(Refresh(*feed.Source));
    const auto requests = RequestsTo(feed.Server, TagPath);
    ASSERT_EQ(requests.size(), 2);
    // The newest status of the first answer, boosts included.
    EXPECT_EQ(
        requests[1].Target, QByteArray("/api/v1/timelines/tag/news?limit=40&since_id=103270115826048975"));
    // The first item is still there although the second answer was limited to newer posts: a
    // refresh adds to the items and doesn't replace them.
    EXPECT_EQ(Ids(*feed.Source), (QStringList { "103270115826048975", "103270115826049000" }));
    EXPECT_EQ(feed.Source->ByID(QStringLiteral("103270115826049000"))->GetFieldValue(fnText),
        QStringLiteral("Line one line two & more"));
}

TEST_F(Mastodon, RefusalsErrorsAndRateLimitsAreReportedAndAddNothing)
{
    LogCapture log;
    TMastodon feed;
    // Five minutes ahead, so the limit can't run out while the test is still checking that
    // requests are held back.
    const QString reset = QDateTime::currentDateTimeUtc().addSecs(300).toString(Qt::ISODateWithMs);
    // Reason is the text expected right after "failed: " in the log. A JSON body gives its "error"
    // value, a 401 adds the hint about the token, and an HTML page is cut down to its title.
    struct TCase {
        int Status;
        QByteArray Body;
        QByteArray ContentType;
        QString Reason;
    } cases[] = {
        { 401, R"({"error":"The access token is invalid"})", "application/json",
            "HTTP status 401: The access token is invalid (check the access token)" },
        { 404, R"({"error":"Record not found"})", "application/json", "HTTP status 404: Record not found" },
        { 503, "<html><head><title>503 Service Unavailable</title></head><body>down</body></html>",
            "text/html", "HTTP status 503: an HTML page \"503 Service Unavailable\"" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Status);
        feed.Server.Serve(TagPath, Answer(item.Status, item.Body, {}, item.ContentType));
        // Refresh tells that the transfer has ended, not that it succeeded, so it is true for an
        // error answer as well. The item count and the log show the failure.
        ASSERT_TRUE(Refresh(*feed.Source));
        EXPECT_EQ(feed.Source->Count(), 0);
        EXPECT_TRUE(Logged(log, QStringLiteral("failed: ") + item.Reason));
    }
    // The 429 has to come after the other statuses: the pause it starts would keep their requests
    // from being sent.
    feed.Server.Serve(TagPath,
        Answer(429, R"({"error":"Too many requests"})",
            { { "X-RateLimit-Limit", "300" }, { "X-RateLimit-Remaining", "0" },
                { "X-RateLimit-Reset", reset.toLatin1() } }));
    ASSERT_TRUE(Refresh(*feed.Source));
    // Both sides are formatted without milliseconds, so a difference below one second in how the
    // reset time is kept doesn't matter.
    EXPECT_EQ(feed.Plugin->LimitedUntil().toString(Qt::ISODate),
        QDateTime::fromString(reset, Qt::ISODateWithMs).toString(Qt::ISODate));
    EXPECT_TRUE(Logged(log, QStringLiteral("asks for a pause until")));
    // While the limit lasts the ticks are skipped: no request reaches the service.
    const int before = feed.Server.RequestCount(TagPath);
    // A good answer is put in place on purpose. If a request got through, the fixture's status
    // would be added and the count would no longer be 0.
    feed.Server.Serve(TagPath, NetworkFixture(QStringLiteral("mastodon_tag.json")), "application/json");
    // Returns without a transfer to wait for, since the plugin isn't busy when the refresh is
    // skipped.
    ASSERT_TRUE(Refresh(*feed.Source));
    EXPECT_EQ(feed.Server.RequestCount(TagPath), before);
    EXPECT_EQ(feed.Source->Count(), 0);
}
