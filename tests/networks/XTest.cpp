// The X feed against a local server answering as the X API v2 documentation shows.
#include "networks/X/TXSource.h"
#include "networks/X/XReader.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::TestHttpServer;

namespace {

// The X source is run against a local server that answers at the search path with a stored result
// of three posts, or with whatever a test puts there instead. `TX` prepares a source that is ready
// to refresh, with address, query and token set, and each test changes one of these before calling
// `Refresh`. The tests then look at the items, at the recorded requests and at the log. One test
// needs no server and checks the rewriting of profile image addresses by itself.
const QString SearchPath = QStringLiteral("/2/tweets/search/recent");

// The server comes first so that its address is available to the constructor and it outlives the
// source. `Plugin` points into `Source` and is not owned here.
struct TX {
    TestHttpServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("XAPI");
    TXSource* Plugin = dynamic_cast<TXSource*>(Source->Source.get());

    TX()
    {
        Source->SetName(QStringLiteral("X Source"));
        // Only the server's root is configured; the source adds the search path itself, which is
        // why the answer is served there.
        Plugin->Config().SetURL(Server.Url(QString()).toString());
        Plugin->SetSetting(QStringLiteral("query"), QStringLiteral("#news from:XDevelopers"));
        Plugin->SetSecret(QStringLiteral("token"), QStringLiteral("app-bearer"));
        Server.Serve(SearchPath, NetworkFixture(QStringLiteral("x_search.json")), "application/json");
    }
};

} // namespace

// Data sources need the program's host.
class X : public gvtest::THostTest { };

TEST_F(X, MapsPostsWithTheirExpandedAuthorsAndMedia)
{
    TX feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    // The avatars show that only the final "_normal" is replaced: "abc_normal_x_normal" would
    // become "abc_normal_x_bigger", and the folder name stays. The third post has no media, so its
    // attachment is left out instead of being shown empty.
    EXPECT_EQ(Rows(*feed.Source),
        (QStringList {
            "1460323737035677698 | attachment[img]=https://pbs.twimg.com/media/FEMBEbaVQAAhOZi.jpg; "
            "avatar[img]=https://pbs.twimg.com/profile_images/1445764922474827784/W2zEPN7U_bigger.jpg; "
            "link=https://x.com/XDevelopers/status/1460323737035677698; location=127.0.0.1; name=Developers; "
            "posted=2021-11-15T19:08:05Z; screenname=@XDevelopers; source=X; text=Introducing a new era for "
            "the "
            "Twitter Developer Platform! & more <3",
            "1460323737035677690 | "
            "attachment[img]=https://pbs.twimg.com/ext_tw_video_thumb/1460323700000000001/pu/img/"
            "second.jpg; "
            "avatar[img]=https://pbs.twimg.com/profile_images/normal_folder/abc_normal_x_bigger.png; "
            "link=https://x.com/X/status/1460323737035677690; name=X; posted=2021-11-15T19:00:00Z; "
            "screenname=@X; "
            "source=X; text=A long post starts like this and goes on far beyond the old limit, all of it "
            "kept.",
            "1460323737035677680 | "
            "avatar[img]=https://pbs.twimg.com/profile_images/normal_folder/abc_normal_x_bigger.png; "
            "link=https://x.com/X/status/1460323737035677680; name=X; posted=2021-11-15T18:50:00Z; "
            "screenname=@X; "
            "source=X; text=No pictures here",
        }));
    const auto requests = RequestsTo(feed.Server, SearchPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Headers.value("authorization"), QByteArray("Bearer app-bearer"));
    const QUrlQuery query = QueryOf(requests[0]);
    // The configured query has no "-is:retweet"; the source adds it by default.
    EXPECT_EQ(query.queryItemValue("query", QUrl::FullyDecoded),
        QStringLiteral("#news from:XDevelopers -is:retweet"));
    EXPECT_EQ(query.queryItemValue("max_results"), QStringLiteral("25"));
    // Posts carry only ids for their author and media. Without these expansions the answer would
    // not include the names, avatars and pictures checked above.
    EXPECT_EQ(query.queryItemValue("expansions", QUrl::FullyDecoded),
        QStringLiteral("author_id,attachments.media_keys"));
    // The full text of a long post comes in this field, so it has to be asked for by name.
    EXPECT_TRUE(
        query.queryItemValue("tweet.fields", QUrl::FullyDecoded).contains(QLatin1String("note_tweet")));
    // Nothing has been read yet, so there is no id to start from.
    EXPECT_FALSE(query.hasQueryItem("since_id"));
}

TEST_F(X, TheSecondRefreshAsksSinceTheNewestIdAndRepostsMayStay)
{
    TX feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    // Turning this off has to remove the "-is:retweet" ending from the next query, as checked
    // below.
    feed.Plugin->SetSetting(QStringLiteral("exreposts"), false);
    feed.Server.Serve(SearchPath, QByteArray(R"({"meta":{"result_count":0}})"), "application/json");
    ASSERT_TRUE(Refresh(*feed.Source));
    const auto requests = RequestsTo(feed.Server, SearchPath);
    ASSERT_EQ(requests.size(), 2);
    // The largest of the three ids, ending in 698 against 690 and 680.
    EXPECT_EQ(QueryOf(requests[1]).queryItemValue("since_id"), QStringLiteral("1460323737035677698"));
    EXPECT_EQ(QueryOf(requests[1]).queryItemValue("query", QUrl::FullyDecoded),
        QStringLiteral("#news from:XDevelopers"));
    EXPECT_EQ(feed.Source->Count(), 3) << "an empty answer keeps the items";
}

TEST_F(X, RefusalsNameTheBearerToken)
{
    LogCapture log;
    TX feed;
    // Replaces the fixture's answer before the first refresh, so no items exist when the count is
    // checked at the end.
    feed.Server.Serve(SearchPath,
        Answer(401, R"({"title":"Unauthorized","type":"about:blank","status":401,"detail":"Unauthorized"})"));
    ASSERT_TRUE(Refresh(*feed.Source));
    EXPECT_TRUE(
        Logged(log, QStringLiteral("failed: HTTP status 401: Unauthorized (check the Bearer token)")));
    feed.Server.Serve(SearchPath,
        Answer(403,
            R"({"client_id":"101010101","detail":"When authenticating requests to the Twitter API v2 endpoints, you must use keys and tokens from a Twitter developer App that is attached to a Project.","registration_url":"https://developer.twitter.com/en/docs/projects/overview","title":"Client Forbidden","required_enrollment":"Appropriate Level of API Access","reason":"client-not-enrolled","type":"https://api.twitter.com/2/problems/client-forbidden"})"));
    ASSERT_TRUE(Refresh(*feed.Source));
    // The reason is taken from the answer's "detail", not from its title "Client Forbidden".
    EXPECT_TRUE(Logged(log, QStringLiteral("HTTP status 403: When authenticating requests")));
    EXPECT_EQ(feed.Source->Count(), 0);
    // Runs after both refusals, so it covers every captured line that names this source.
    for (const QString& line : log.LinesContaining(QStringLiteral("X Source")))
        EXPECT_FALSE(line.contains(QLatin1String("app-bearer"))) << "the token never reaches the log";
}

TEST_F(X, OnlyTheNormalSizeSuffixBeforeTheExtensionGrows)
{
    // "_normal" changes only when it ends the file name, with or without an extension. In
    // "abnormal_normal.png" just the last part changes, "abc_normalx.jpg" stays as it is because a
    // letter follows, and an empty address stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "https://pbs.twimg.com/profile_images/1/abc_normal.jpg",
            "https://pbs.twimg.com/profile_images/1/abc_bigger.jpg" },
        { "https://pbs.twimg.com/normal/abnormal_normal.png",
            "https://pbs.twimg.com/normal/abnormal_bigger.png" },
        { "https://pbs.twimg.com/profile_images/1/abc_normal",
            "https://pbs.twimg.com/profile_images/1/abc_bigger" },
        { "https://pbs.twimg.com/profile_images/1/abc_normalx.jpg",
            "https://pbs.twimg.com/profile_images/1/abc_normalx.jpg" },
        { "", "" },
    };
    for (const auto& [url, bigger] : cases)
        EXPECT_EQ(BiggerProfileImage(QString::fromLatin1(url)), QString::fromLatin1(bigger)) << url;
}

// Without its Bearer token the feed asks nothing of the service: its health says which credential
// is missing and where it goes, logged once however often it refreshes.
TEST_F(X, AMissingBearerTokenSendsNothingAndSaysWhereToSetIt)
{
    LogCapture log;
    TX feed;
    // `TX` has already stored a token, so it has to be removed before the first refresh.
    feed.Plugin->SetSecret(QStringLiteral("token"), QString());
    ASSERT_TRUE(Refresh(*feed.Source));
    // Refreshed twice on purpose: the final check needs a repeated failure to show that it is
    // logged once.
    ASSERT_TRUE(Refresh(*feed.Source));
    EXPECT_EQ(feed.Server.RequestCount(), 0);
    const TFeedHealth& health = feed.Plugin->Health();
    EXPECT_EQ(health.StateAt(QDateTime::currentDateTimeUtc(), 60000), fhFailing);
    EXPECT_EQ(health.LastError(),
        "No Bearer token is set: enter it in the data source's settings (Data Sources > Edit...)");
    ASSERT_TRUE(Logged(log, QStringLiteral("No Bearer token is set")));

    feed.Plugin->SetSecret(QStringLiteral("token"), QStringLiteral("app-bearer"));
    ASSERT_TRUE(Refresh(*feed.Source));
    // The one request is the one just made, since the two refreshes without a token sent none.
    EXPECT_EQ(feed.Server.RequestCount(), 1);
    EXPECT_EQ(feed.Source->Count(), 3);
    ASSERT_TRUE(Logged(log, QStringLiteral("works again")));
    // Counted at the very end, so a repeat logged during the recovery would be caught too.
    EXPECT_EQ(log.LinesContaining(QStringLiteral("No Bearer token")).size(), 1u) << "once for two refreshes";
}
