// Each polling feed, through the real local HTTP server, fills a live data source with the rows of
// its fixture; a second refresh of the same body merges.
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;

namespace {

// Compares what a data source holds after a refresh with literal rows, so a change in how a feed
// is read shows up as a text difference. Data goes from a fixture on disk into a server route,
// then through RefreshFrom, which runs the event loop until the transfer ends, into the source's
// items, and Describe or Ids turns those back into text. The rest checks two settings that alter
// the text, and compressed bodies. Settings go on the plug-in before the refresh, and a new source
// is made for each feed or encoding so that no rows carry over.
struct TFeedCase {
    // MakeSource copies exactly four characters from here, so a shorter code would be read past
    // its end.
    const char* FourCC;
    const char* Fixture;
    // Compared whole, so order and number count too. A field the item lacks is left out of its
    // row, while an empty one shows as "name=": b-2 has no text field, b-3 has an empty one.
    QStringList Expected;
};

// The literals hold UTF-8 bytes, so they are decoded explicitly before being compared with item
// text.
QString U(const char* Utf8)
{
    return QString::fromUtf8(Utf8);
}

// Default settings of a new source: strip http links, keep non-ASCII data.
const TFeedCase FeedCases[] = {
    { "MASS", "massrelevance.xml",
        {
            U("301 | avatar[img]=http://img.example/abbigger_bigger.jpg; location=São Paulo; name=Ana Lucía "
              "Pérez; "
              "screenname=@analucia; source=Mass Relevance; text=Kick-off in 5 minutes! Follow live now & "
              "share"),
            U("304 | source=Mass Relevance; text=Half-time score: 1–1"),
            U("306 | avatar[img]=; location=; name=Bob; screenname=@; source=Mass Relevance; "
              "text=Who scores next? <vote> ⚽"),
        } },
    { "ARKT", "arktan.xml",
        {
            U("123 | avatar[img]=http://img.example/u/jdoe_bigger.png; location=Zürich; name=John Doe; "
              "screenname=@jdoe; source=Arktan; text=Great save by the keeper "),
            U("plainid456 | source=Arktan; text=Rain delay <again> — 20 min"),
        } },
    { "NEVN", "neverno.xml",
        {
            U("nn-1001 | avatar[img]=http://img.example/fan_normal.jpg; location=; name=; "
              "screenname=FanZone; "
              "source=NeverNo; text=Who wins tonight? #poll"),
            U("nn-1002 | avatar[img]=; location=; name=; screenname=Zoë; source=NeverNo; "
              "text=Final answer: blue team "),
        } },
    { "WAYI", "wayin.xml",
        {
            U("550001 | avatar[img]=https://img.example/bigger/c_bigger.jpg; location=; name=Café Crew; "
              "screenname=@cafecrew; source=Wayin; text=Line one Line two more"),
            U("550003 | source=Wayin; text=No user here & no picture"),
        } },
    { "BRSQ", "brisquel.xml",
        {
            U("b-1 | attachment[img]=http://img.example/photo.png; "
              "avatar[img]=http://img.example/marta_normal.jpg; "
              "location=Málaga; name=Marta Núñez; screenname=@marta; source=Instagram; "
              "text=Hello from the <i>studio</i>! ☕"),
            U("b-2 | location=; name=; screenname=@"),
            U("b-3 | location=; name=Sam; screenname=; source=SMS; text="),
        } },
};

} // namespace

// The data sources and rundowns of these tests need the process host.
using FeedPayload = gvtest::THostTest;

TEST_F(FeedPayload, EachFeedFillsItsRowsAndARepeatedBodyMerges)
{
    gvtest::TestHttpServer server;
    for (const TFeedCase& c : FeedCases) {
        SCOPED_TRACE(c.FourCC);
        server.Serve(QStringLiteral("/feed"), Fixture(QString::fromLatin1(c.Fixture)), "application/xml");
        auto source = MakeSource(c.FourCC);
        // True only means that the transfer ended, even if it failed; the row comparison below is
        // what proves that the posts arrived.
        ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/feed"))));
        EXPECT_EQ(Rows(*source), c.Expected);

        // The same answer again: no new rows, the very same items.
        QList<TContentItem*> items;
        for (int i = 0; i < source->Count(); ++i)
            items << source->ByIndex(i);
        // The play count does not come from the fixture. Reading 2 back after the second refresh
        // shows that the item kept its own state, which equal text alone would not.
        items.first()->SetPlayCount(2);
        ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/feed"))));
        EXPECT_EQ(Rows(*source), c.Expected);
        // Pointers are compared, not text. value() gives null past the end of the list, so an
        // extra row fails here instead of reading out of range.
        for (int i = 0; i < source->Count(); ++i)
            EXPECT_EQ(source->ByIndex(i), items.value(i));
        EXPECT_EQ(items.first()->PlayCount(), 2);
    }
}

// Stripping deletes a character and puts nothing in its place: "São Paulo" becomes "So Paulo" and
// the score "1–1" becomes "11".
TEST_F(FeedPayload, StripNonAsciiCleansEveryCleanedFieldButBrisquelLocation)
{
    gvtest::TestHttpServer server;
    server.Serve(QStringLiteral("/mass"), Fixture(QStringLiteral("massrelevance.xml")), "application/xml");
    server.Serve(QStringLiteral("/brsq"), Fixture(QStringLiteral("brisquel.xml")), "application/rss+xml");

    auto mass = MakeSource("MASS");
    PluginOf(*mass)->Config().SetStripNonAscii(true);
    // With links kept, post 303 joins the three rows expected under default settings, and 301
    // keeps the address inside its text.
    PluginOf(*mass)->Config().SetStripHttp(false);
    ASSERT_TRUE(RefreshFrom(*mass, server.Url(QStringLiteral("/mass"))));
    EXPECT_EQ(Rows(*mass),
        (QStringList {
            "301 | avatar[img]=http://img.example/abbigger_bigger.jpg; location=So Paulo; name=Ana Luca "
            "Prez; "
            "screenname=@analucia; source=Mass Relevance; "
            "text=Kick-off in 5 minutes! Follow live http://mr.example/live now & share",
            // Without link stripping a text that is only a link is kept.
            "303 | avatar[img]=; location=; name=Link Only; screenname=@linkonly; source=Mass Relevance; "
            "text=http://mr.example/only-a-link",
            "304 | source=Mass Relevance; text=Half-time score: 11",
            "306 | avatar[img]=; location=; name=Bob; screenname=@; source=Mass Relevance; "
            "text=Who scores next? <vote> ",
        }));

    auto brisquel = MakeSource("BRSQ");
    PluginOf(*brisquel)->Config().SetStripNonAscii(true);
    ASSERT_TRUE(RefreshFrom(*brisquel, server.Url(QStringLiteral("/brsq"))));
    ASSERT_GE(brisquel->Count(), 1);
    // The first post shows both sides: "Núñez" shrinks to "Nez" and the text loses its cup symbol
    // but keeps the space before it, while "Málaga" stays whole.
    EXPECT_EQ(Describe(*brisquel->ByIndex(0)),
        U("b-1 | attachment[img]=http://img.example/photo.png; "
          "avatar[img]=http://img.example/marta_normal.jpg; "
          "location=Málaga; name=Marta Nez; screenname=@marta; source=Instagram; "
          "text=Hello from the <i>studio</i>! "));
}

TEST_F(FeedPayload, CompressedAnswersAreDecoded)
{
    gvtest::TestHttpServer server;
    for (const auto encoding : { gvtest::TestHttpServer::heGzip, gvtest::TestHttpServer::heDeflate }) {
        // A full route is needed because the encoding is set on it, which the shorter Serve call
        // does not take.
        gvtest::TestHttpServer::TRoute route;
        route.Body = Fixture(QStringLiteral("wayin.xml"));
        route.ContentType = "application/xml";
        route.Encoding = encoding;
        server.Serve(QStringLiteral("/wayin"), route);
        auto source = MakeSource("WAYI");
        ASSERT_TRUE(RefreshFrom(*source, server.Url(QStringLiteral("/wayin"))));
        // IDs are enough here, since the full rows of this fixture are compared in the table test.
        EXPECT_EQ(Ids(*source), (QStringList { "550001", "550003" })) << "encoding " << int(encoding);
    }
}
