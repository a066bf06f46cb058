// The Web Feed against a local server serving RSS 2.0, Atom 1.0 and JSON Feed 1.1 documents written
// from their published formats (with Media RSS).
#include "networks/WebFeed/TWebFeedSource.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::TestHttpServer;

namespace {

// Each test serves a document from a local HTTP server, points a Web Feed source at it and checks
// the resulting items, the requests sent or the log. `TWebFeed` holds the server and the source
// together; `RefreshFrom` sets the address and refreshes, while a plain `Refresh` asks the same
// address again. The server is declared first, so it outlives the source. A refresh that returns
// true has merely finished: the failure cases return true as well, so success has to be read from
// the items and the log.
struct TWebFeed {
    TestHttpServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("WEBF");
    TNetworkSource* Plugin = NetworkOf(*Source);

    TWebFeed() { Source->SetName(QStringLiteral("Web Feed Source")); }
    bool RefreshFrom(const QString& Path)
    {
        // The address is set on every call, so one source can be led through several paths in
        // turn.
        Plugin->Config().SetURL(Server.Url(Path).toString());
        return Refresh(*Source);
    }
};

} // namespace

// Data sources need the program's host.
class WebFeed : public gvtest::THostTest { };

TEST_F(WebFeed, MapsEveryFieldOfRssAtomAndJsonFeed)
{
    // Each row is an item's key, then its filled fields in alphabetical order. A field with no
    // value is left out, as the link is in the second RSS row. Rows are compared in order, and
    // that order is not by date: the JSON feed is expected as 2, 1, 3 although the posts date from
    // the 16th, 15th and 17th of October.
    const struct {
        const char* Fixture;
        QByteArray ContentType;
        QStringList Rows;
    } feeds[] = {
        { "rss.xml", "application/rss+xml",
            {
                "http://liftoff.msfc.nasa.gov/2003/06/03.html#item573 | "
                "attachment[img]=http://liftoff.msfc.nasa.gov/"
                "media/starcity.jpg; avatar[img]=http://liftoff.msfc.nasa.gov/news/logo.png; "
                "link=http://liftoff.msfc.nasa.gov/news/2003/news-starcity.asp; name=Neil Armstrong; "
                "posted=2003-06-03T09:39:21Z; source=Liftoff News; text=Star City",
                "http://liftoff.msfc.nasa.gov/2003/05/30.html#item572 | "
                "attachment[img]=http://liftoff.msfc.nasa.gov/"
                "media/eclipse.jpg; avatar[img]=http://liftoff.msfc.nasa.gov/news/logo.png; name=Buzz "
                "Aldrin; "
                "posted=2003-05-30T11:06:42Z; source=Liftoff News; text=Sky watchers in Europe, Asia, and "
                "parts of "
                "Alaska and Canada will experience a partial eclipse of the Sun on Saturday, May 31st.",
                "http://liftoff.msfc.nasa.gov/news/2003/news-VASIMR.asp | "
                "attachment[img]=http://liftoff.msfc.nasa.gov/"
                "media/vasimr.jpg; avatar[img]=http://liftoff.msfc.nasa.gov/news/logo.png; "
                "link=http://liftoff.msfc.nasa.gov/news/2003/news-VASIMR.asp; posted=2003-05-27T13:37:32Z; "
                "source=Liftoff News; text=The Engine That Does More",
                "aee8179710db25d16c25 | "
                "attachment[img]=http://liftoff.msfc.nasa.gov/media/laundry-thumb.jpg; "
                "avatar[img]=http://liftoff.msfc.nasa.gov/news/logo.png; posted=2003-05-20T08:56:02Z; "
                "source=Liftoff News; text=Astronauts' Dirty Laundry",
            } },
        { "atom.xml", "application/atom+xml",
            {
                "tag:example.org,2003:3.2397 | attachment[img]=http://example.org/images/snapshot.png; "
                "avatar[img]=http://example.org/icon.png; link=http://example.org/2005/04/02/atom; name=Sam "
                "Ruby; "
                "posted=2003-12-13T12:29:29Z; source=dive into mark; text=Atom draft-07 snapshot",
                "tag:example.org,2003:3.2398 | attachment[img]=http://example.org/images/more.jpg; "
                "avatar[img]=http://example.org/icon.png; link=http://example.org/2005/04/03/more; name=Mark "
                "Pilgrim; "
                "posted=2005-08-01T10:00:00Z; source=dive into mark; text=Less & more",
            } },
        { "feed.json", "application/feed+json",
            {
                "2 | avatar[img]=https://example.org/desk.png; link=https://example.org/second-item; "
                "name=Example Desk; "
                "posted=2024-10-16T16:03:12Z; source=My Example Feed; text=This is a second item.",
                "1 | attachment[img]=https://example.org/initial-post.jpg; "
                "avatar[img]=https://example.org/jane.png; "
                "link=https://example.org/initial-post; name=Jane Roe; posted=2024-10-15T09:00:00Z; "
                "source=My Example Feed; text=Hello, world",
                "3 | attachment[img]=https://example.org/third-banner.jpg; "
                "avatar[img]=https://example.org/desk.png; "
                "name=Example Desk; posted=2024-10-17T10:00:00Z; source=My Example Feed; text=Third, with "
                "only a banner",
            } },
    };
    for (const auto& item : feeds) {
        SCOPED_TRACE(item.Fixture);
        // A new server and source for each format, so that no items are left over from the format
        // before.
        TWebFeed feed;
        feed.Server.Serve(
            QStringLiteral("/feed"), NetworkFixture(QString::fromLatin1(item.Fixture)), item.ContentType);
        ASSERT_TRUE(feed.RefreshFrom(QStringLiteral("/feed")));
        EXPECT_EQ(Rows(*feed.Source), item.Rows);
    }
}

TEST_F(WebFeed, TheSecondRefreshIsConditionalAndA304KeepsTheItems)
{
    TWebFeed feed;
    // Both validators are served, because the next request has to return each of them in its own
    // header.
    feed.Server.Serve(QStringLiteral("/feed"),
        Answer(200, NetworkFixture(QStringLiteral("rss.xml")),
            { { "ETag", "\"v1\"" }, { "Last-Modified", "Tue, 03 Jun 2003 09:39:21 GMT" } },
            "application/rss+xml"));
    ASSERT_TRUE(feed.RefreshFrom(QStringLiteral("/feed")));
    ASSERT_EQ(feed.Source->Count(), 4);
    // The 304 has an empty body, so the four items counted below can only be those already held.
    feed.Server.Serve(QStringLiteral("/feed"), Answer(304, QByteArray()));
    ASSERT_TRUE(Refresh(*feed.Source));
    const auto requests = RequestsTo(feed.Server, QStringLiteral("/feed"));
    ASSERT_EQ(requests.size(), 2);
    // The first request has no earlier answer to refer to and must be unconditional.
    EXPECT_FALSE(requests[0].Headers.contains("if-none-match"));
    // The quotes are part of the ETag and have to come back unchanged.
    EXPECT_EQ(requests[1].Headers.value("if-none-match"), QByteArray("\"v1\""));
    EXPECT_EQ(requests[1].Headers.value("if-modified-since"), QByteArray("Tue, 03 Jun 2003 09:39:21 GMT"));
    EXPECT_EQ(feed.Source->Count(), 4);
    // Clearing the rundown forgets the validators: the next refresh fetches the whole feed.
    feed.Source->ClearAllItems();
    ASSERT_TRUE(Refresh(*feed.Source));
    // Index 2 is the request made after clearing. The route still answers 304, so only the
    // request's headers are checked here, not the item count.
    EXPECT_FALSE(RequestsTo(feed.Server, QStringLiteral("/feed")).value(2).Headers.contains("if-none-match"));
}

TEST_F(WebFeed, AnswersThatAreNoFeedAddNothingAndSayWhy)
{
    // Has to exist before the first refresh, as the reasons are looked up in what it collected.
    LogCapture log;
    TWebFeed feed;
    const QByteArray rss = NetworkFixture(QStringLiteral("rss.xml"));
    TestHttpServer::TRoute truncated = Answer(200, rss, {}, "application/rss+xml");
    // The inner search finds the first item and the outer one starts a character later to find the
    // second. Twenty bytes more puts the cut inside that second item.
    truncated.CutAfterBytes = int(rss.indexOf("<item>", rss.indexOf("<item>") + 1)) + 20;
    // "/cut" and "/broken" differ in where they fail. The first breaks off in transfer and adds
    // nothing, although one whole item had been sent. The second is a complete HTTP answer whose
    // XML stops in a fifth item, so the four closed ones are kept.
    const struct {
        const char* Path;
        TestHttpServer::TRoute Route;
        // "%1" stands for the server's port. The reason for "/cut" ends after "failed: ", which
        // leaves the wording of the network error open.
        const char* Reason;
    } cases[] = {
        { "/down", Answer(502, "<html><head><title>502 Bad Gateway</title></head></html>", {}, "text/html"),
            "HTTP status 502: an HTML page \"502 Bad Gateway\"" },
        { "/login",
            Answer(200, "<!DOCTYPE html><html><head><title>Sign in</title></head><body>x</body></html>", {},
                "text/html"),
            "refresh from http://127.0.0.1:%1/login failed: the answer is not an RSS, Atom or JSON feed" },
        { "/cut", truncated, "refresh from http://127.0.0.1:%1/cut failed: " },
        { "/broken",
            Answer(200, rss.left(rss.indexOf("</channel>")) + "<item><title>half", {}, "application/rss+xml"),
            "refresh from http://127.0.0.1:%1/broken failed: the feed ends before its last element is "
            "closed" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Path);
        // Empties the source so that the count below belongs to this answer alone.
        feed.Source->ClearItems();
        feed.Server.Serve(QString::fromLatin1(item.Path), item.Route);
        ASSERT_TRUE(feed.RefreshFrom(QString::fromLatin1(item.Path)));
        // The port is known only once the server is running, so it is filled in here and not in
        // the table.
        const QString reason = QString::fromLatin1(item.Reason)
                                   .replace(QLatin1String("%1"), QString::number(feed.Server.Port()));
        EXPECT_TRUE(Logged(log, reason));
        // A document cut short keeps the whole posts before the break, never the half one.
        if (QByteArray(item.Path) == "/broken")
            EXPECT_EQ(feed.Source->Count(), 4);
        else
            EXPECT_EQ(feed.Source->Count(), 0);
    }
}
