// The Brisquel mirror: the rundown follows the feed's posts and order, keeps items that stay,
// never removes an item in use, and survives items leaving the data source by other ways.
#include "feeds/Brisquel/TBrisquelSource.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;

namespace {

// An RSS answer with one post per ID, in order; each text names its ID and Version.
QByteArray Rss(const QStringList& Ids, const QString& Version = QStringLiteral("v1"))
{
    QString items;
    for (const QString& id : Ids)
        items += QStringLiteral("<item><guid>%1</guid><description><![CDATA[post %1 %2]]></description>"
                                "<brisquel:handle><![CDATA[user%1]]></brisquel:handle></item>")
                     .arg(id, Version);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<rss version=\"2.0\" xmlns:brisquel=\"http://brisquel.example/ns/1.0\">"
                          "<channel><title>wall</title>%1</channel></rss>")
        .arg(items)
        .toUtf8();
}

class BrisquelMirror : public ::testing::Test {
protected:
    // Serves Body and refreshes the source from it.
    void RefreshWith(const QByteArray& Body)
    {
        Server.Serve(QStringLiteral("/wall"), Body, "application/rss+xml");
        ASSERT_TRUE(RefreshFrom(*Source, Server.Url(QStringLiteral("/wall"))));
    }
    QStringList MirrorIds() const
    {
        QStringList ids;
        for (const auto& entry : Plugin()->ActiveList())
            ids << entry->ID();
        return ids;
    }
    TBrisquelSource* Plugin() const { return dynamic_cast<TBrisquelSource*>(Source->Source.get()); }

    gvtest::TempAppFolder HostFolder;
    gvtest::TTestHost Host;
    gvtest::TestHttpServer Server;
    std::unique_ptr<TLiveDataSource> Source = MakeSource("BRSQ");
};

} // namespace

TEST_F(BrisquelMirror, ReordersWithoutReaddingAndKeepsItemsThatStay)
{
    RefreshWith(Rss({ "a", "b", "c" }));
    ASSERT_EQ(Ids(*Source), (QStringList { "a", "b", "c" }));
    TContentItem* a = Source->ByID("a");
    TContentItem* b = Source->ByID("b");
    TContentItem* c = Source->ByID("c");
    a->SetPlayCount(3);

    // New order, new texts: the rows move, the items and their content stay.
    RefreshWith(Rss({ "c", "a", "b" }, QStringLiteral("v2")));
    EXPECT_EQ(Ids(*Source), (QStringList { "c", "a", "b" }));
    EXPECT_EQ(Source->ByIndex(0), c);
    EXPECT_EQ(Source->ByIndex(1), a);
    EXPECT_EQ(Source->ByIndex(2), b);
    EXPECT_EQ(a->PlayCount(), 3);
    EXPECT_EQ(a->GetFieldValue(fnText), "post a v1");

    // A new post lands at its feed position; dropped ones leave.
    RefreshWith(Rss({ "d", "a" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "d", "a" }));
    EXPECT_EQ(Source->ByIndex(1), a);
    EXPECT_EQ(MirrorIds(), (QStringList { "a", "d" }));
}

TEST_F(BrisquelMirror, RefusesToRemoveAnItemInUseAndRemovesItARefreshLater)
{
    RefreshWith(Rss({ "a", "b", "c" }));
    Source->ByID("b")->SetStatus(csOnAir);
    Source->ByID("c")->SetStatus(csUpNext);

    RefreshWith(Rss({ "a" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a", "b", "c" })) << "the feed's posts first, then the refused";
    EXPECT_EQ(MirrorIds(), (QStringList { "a", "b", "c" }));

    Source->ByID("b")->SetStatus(csIdle);
    RefreshWith(Rss({ "a" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a", "c" }));

    Source->ByID("c")->SetStatus(csIdle);
    RefreshWith(Fixture(QStringLiteral("brisquel_empty.xml")));
    EXPECT_EQ(Source->Count(), 0) << "an empty channel takes every post off";
    EXPECT_TRUE(MirrorIds().isEmpty());
}

TEST_F(BrisquelMirror, SurvivesItemsLeavingTheDataSourceByOtherWays)
{
    RefreshWith(Rss({ "a", "b", "c" }));

    // The operator deletes a mirrored row: it stays deleted while its post stays in the feed.
    ASSERT_TRUE(Source->Remove(Source->ByID("b")));
    RefreshWith(Rss({ "a", "b", "c" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a", "c" }));
    // Once the post has left the feed the mirror forgets it, so its return is a new post.
    RefreshWith(Rss({ "a", "c" }));
    EXPECT_EQ(MirrorIds(), (QStringList { "a", "c" }));
    RefreshWith(Rss({ "a", "b", "c" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a", "b", "c" }));

    // Two posts whose IDs differ only in case are one row, whichever spelling stays.
    RefreshWith(Rss({ "x", "X", "a" }));
    EXPECT_EQ(Source->Count(), 2);
    RefreshWith(Rss({ "X", "a", "x" }));
    RefreshWith(Rss({ "a" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a" }));
    EXPECT_EQ(MirrorIds(), (QStringList { "a" }));

    // The rundown's clear: every item goes, and the next refresh brings them all anew.
    Source->ClearAllItems();
    EXPECT_TRUE(MirrorIds().isEmpty());
    RefreshWith(Rss({ "a", "b" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "a", "b" }));
}

TEST_F(BrisquelMirror, DuplicatePostsInOneAnswerGiveOneRow)
{
    for (const QStringList& answer : { QStringList { "a", "b", "a" }, QStringList { "a", "a", "b" } }) {
        SCOPED_TRACE(answer.join(',').toStdString());
        Source->ClearAllItems();
        RefreshWith(Rss(answer));
        EXPECT_EQ(Ids(*Source), (QStringList { "a", "b" }));
        EXPECT_EQ(MirrorIds(), (QStringList { "a", "b" }));
        // The same answer again leaves the rows where they are: the first post gives the place.
        RefreshWith(Rss(answer));
        EXPECT_EQ(Ids(*Source), (QStringList { "a", "b" }));
    }
}

// IDs differing only in letter case are one post to the mirror, as they are to the data source:
// the first post's row stays while any spelling of its ID is in the feed.
TEST_F(BrisquelMirror, IdsDifferingOnlyInCaseAreOnePost)
{
    RefreshWith(Rss({ "abc", "ABC", "x" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "abc", "x" }));
    TContentItem* abc = Source->ByID("abc");
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->GetFieldValue(fnText), "post abc v1");
    EXPECT_EQ(MirrorIds(), (QStringList { "abc", "x" }));

    RefreshWith(Rss({ "abc", "x" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "abc", "x" })) << "ABC left the feed, abc did not";
    RefreshWith(Rss({ "x", "ABC" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "x", "abc" }));
    EXPECT_EQ(Source->ByIndex(1), abc);

    RefreshWith(Rss({ "x" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "x" }));
    RefreshWith(Rss({ "Abc", "x" }));
    EXPECT_EQ(Ids(*Source), (QStringList { "Abc", "x" })) << "a post back in the feed is added anew";
}
