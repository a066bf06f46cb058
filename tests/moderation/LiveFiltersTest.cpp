// The filters on a live source: a Web Feed reading a JSON Feed from a local server, the program's
// host with the filters among its gates.
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "moderation/TModerationFilters.h"
#include "networks/NetworkFeeds.h"
#include "networks/TNetworkSource.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// Four posts travel from a local HTTP server through a Web Feed source to gates that hold one
// TModerationFilters. The tests then read two places: the items in the source and the list of
// filtered posts. The constructor connects source, server, gate and settings, and Refresh() drives
// one fetch to its end, so a test refreshes before it looks at either place. The first test
// follows posts dropped on arrival and the release of one; the second changes the global list
// after arrival and asks the gates about a take.
const QByteArray Feed = R"({
  "version": "https://jsonfeed.org/version/1.1",
  "title": "Fans",
  "items": [
    { "id": "clean", "content_text": "Great goal tonight", "authors": [ { "name": "Ann" } ] },
    { "id": "word", "content_text": "what a b4dw0rd", "authors": [ { "name": "Bob" } ] },
    { "id": "reply", "content_text": "@keeper well saved", "authors": [ { "name": "Cy" } ] },
    { "id": "name", "content_text": "hello all", "authors": [ { "name": "M\u0430llory" } ] }
  ]
})";

class LiveFilters : public gvtest::THostTest {
protected:
    LiveFilters()
    {
        RegisterNetworkFeeds();
        auto source = feedtest::MakeSource("WEBF");
        // The pointer is taken before release() empties the unique_ptr below. FSource does not own
        // the source, and the fixture never deletes it.
        FSource = source.get();
        FSource->SetName(QStringLiteral("Fans"));
        Host.DataSourceManager()->AddDataSource(source.release());
        dynamic_cast<TNetworkSource*>(FSource->Source.get())
            ->Config()
            .SetURL(FServer.Url(QStringLiteral("/feed.json")).toString());
        FServer.Serve(QStringLiteral("/feed.json"), Feed, "application/feed+json");
        Host.ItemGates()->Add(&FFilters);

        TFilterSettings global;
        global.BlockList = QStringLiteral("badword\nmallory");
        FFilters.Filter().SetGlobal(global);
        TFilterSettings own;
        // Set for this source alone, so that global and own settings act together in one refresh.
        own.DropReplies = true;
        FFilters.Filter().SetSourceSettings(FSource->GUID(), own);
    }
    // The gates hold the address of a member. Host belongs to the base class and outlives
    // FFilters, so the filters have to leave the gates here, while they still exist.
    ~LiveFilters() override { Host.ItemGates()->Remove(&FFilters); }

    bool Refresh()
    {
        auto* plugin = dynamic_cast<TNetworkSource*>(FSource->Source.get());
        FSource->RefreshData();
        // Two waits, because Busy() can still be false before the request has started. The count
        // must first pass the last one seen, which also makes the final assignment non-zero and so
        // true. On a timeout the chain stops and FRequests keeps its old value.
        return gvtest::WaitUntil([&] { return FServer.RequestCount() > FRequests; }, 30000)
            && gvtest::WaitUntil([plugin] { return !plugin->Busy(); }, 30000)
            && (FRequests = FServer.RequestCount());
    }

    QStringList Ids() const
    {
        QStringList ids;
        for (TContentItem* item = FSource->First(); item; item = FSource->Next(item))
            ids << item->ID();
        // Sorted, so that comparisons do not depend on the order of items in the source.
        ids.sort();
        return ids;
    }

    gvtest::TestHttpServer FServer;
    TModerationFilters FFilters;
    TLiveDataSource* FSource = nullptr;
    int FRequests = 0;
};

TEST_F(LiveFilters, DroppedPostsStayOutAreListedWithTheirRuleAndOneCanBeReleased)
{
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Ids(), QStringList { QStringLiteral("clean") });
    // A reference: the size checks further down follow the list as Refresh() and Release() change
    // it.
    const auto& filtered = FFilters.Filtered().Posts(FSource->GUID());
    ASSERT_EQ(filtered.size(), 3u);
    QStringList rules;
    for (const TFilteredPost& post : filtered)
        rules << post.Item->ID() + QStringLiteral(": ") + post.Rule;
    rules.sort();
    EXPECT_EQ(rules,
        (QStringList { QStringLiteral("name: Blocked \"mallory\" in the name (global list, line 2)"),
            QStringLiteral("reply: Reply"),
            QStringLiteral("word: Blocked \"badword\" in the text (global list, line 1)") }));

    // The next refresh brings the same posts: nothing new arrives, nothing is listed twice.
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Ids(), QStringList { QStringLiteral("clean") });
    EXPECT_EQ(filtered.size(), 3u);

    // The release works without a refresh: 3 listed and 1 in the source become 2 and 2.
    ASSERT_TRUE(FFilters.Release(FSource->GUID(), QStringLiteral("word")));
    EXPECT_EQ(Ids(), (QStringList { QStringLiteral("clean"), QStringLiteral("word") }));
    EXPECT_EQ(filtered.size(), 2u);
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(Ids(), (QStringList { QStringLiteral("clean"), QStringLiteral("word") }))
        << "the released post stays when the feed sends it again";
    EXPECT_EQ(filtered.size(), 2u);
}

TEST_F(LiveFilters, AnItemInTheSourceIsRefusedAtTakeTimeOnceAFilterCatchesIt)
{
    ASSERT_TRUE(Refresh());
    TContentItem* clean = FSource->ByID(QStringLiteral("clean"));
    ASSERT_TRUE(clean);
    const TTake take { TTakeKind::AutoPlay };
    // An empty string means that no gate objects to the take.
    EXPECT_EQ(Host.ItemGates()->RefuseTake(*FSource, *clean, take), QString());

    TFilterSettings global = FFilters.Filter().Global();
    global.BlockList += QStringLiteral("\ncontains: goa");
    FFilters.Filter().SetGlobal(global);
    EXPECT_EQ(Host.ItemGates()->RefuseTake(*FSource, *clean, take),
        QStringLiteral("Blocked \"goa\" in the text (global list, line 3)"));
    EXPECT_EQ(FSource->Count(), 1) << "the take-time check removes nothing";
}

} // namespace
