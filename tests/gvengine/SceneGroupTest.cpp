#include "tests/gvengine/EngineTestSupport.h"

using namespace gvenginetest;

namespace {

// A group scene of the demo with a recording sink on its scene events.
struct TGroupFixture {
    explicit TGroupFixture(const char* Name)
        : Scene(NewScene(Engine, Name))
        , Group(Scene->QueryGroup())
        , Sink(new TRecordingSink)
    {
        EXPECT_TRUE(Group);
        EXPECT_GT(Scene->Advise(DIID_IgvSceneEvents, Sink), 0);
    }

    // A copy of member 0 with its own tag and text.
    gvPtr<IgvScene> Member(int Tag, const QString& Text)
    {
        gvPtr<IgvScene> member, copy;
        EXPECT_TRUE(Group->GetMember(0, member));
        EXPECT_TRUE(member->CopyScene(copy));
        copy->SetTag(Tag);
        gvPtr<IgvSceneObject> text;
        EXPECT_TRUE(copy->GetObject(QStringLiteral("text1"), text));
        text->QueryText()->WriteText(Text);
        return copy;
    }

    // The events so far as "tag:state".
    QStringList Seen() const
    {
        QStringList seen;
        for (const auto& event : Sink->Events)
            seen << QStringLiteral("%1:%2")
                        .arg(event.Arguments[0].value<gvPtr<IgvScene>>()->GetTag())
                        .arg(event.Arguments[1].toInt());
        return seen;
    }

    gvPtr<IgvEngine> Engine = CreateEngine();
    gvPtr<IgvScene> Scene;
    gvPtr<IgvSceneGroup> Group;
    gvPtr<TRecordingSink> Sink;
};

} // namespace

TEST(SceneGroup, CrawlRaisesEnterAndLeaveForEachMemberInOrder)
{
    TGroupFixture f("Crawl");
    gvPtr<IgvScene> members[] = { f.Member(1, "First post"),
        f.Member(2, "A much longer second post in the crawl"), f.Member(3, "Third") };
    for (const auto& member : members)
        ASSERT_TRUE(f.Group->AppendScene(member));
    EXPECT_FALSE(f.Group->AppendScene(nullptr));
    EXPECT_FALSE(f.Group->AppendScene(f.Scene)); // a group cannot run in a group
    ASSERT_TRUE(f.Scene->SetOnline(0, 30, true, 0));

    f.Engine->QueryControl()->AdvanceFrames(100);
    EXPECT_TRUE(f.Sink->Events.empty()); // not started
    ASSERT_TRUE(f.Group->StartRun());
    f.Engine->QueryControl()->AdvanceFrames(1);
    EXPECT_EQ(f.Seen(), QStringList({ "1:0" }));
    EXPECT_TRUE(f.Sink->Events[0].Arguments[0].value<gvPtr<IgvScene>>() == members[0]);

    // Members follow each other closely: all three are in the area before the first has left.
    for (int i = 0; i < 5000 && f.Sink->Events.size() < 6; ++i)
        f.Engine->QueryControl()->AdvanceFrames(1);
    EXPECT_EQ(f.Seen(), QStringList({ "1:0", "2:0", "3:0", "1:1", "2:1", "3:1" }));
    // While a member is in the area it shows in the program output; after the run, nothing does.
    const QImage after = f.Engine->QueryControl()->RenderOutput(960, 540);
    gvPtr<IgvImage> band;
    f.Scene->RenderFrame(0, 960, -540, band, false, false);
    EXPECT_EQ(after, TgvTools().ImageToPicture(band));
}

TEST(SceneGroup, MembersAppendedFromTheEnterEventKeepTheRunGoing)
{
    // As the program does: each member entering asks for the next one.
    TGroupFixture f("Crawl");
    int next = 1;
    std::vector<gvPtr<IgvScene>> appended;
    f.Sink->OnEvent = [&](const TRecordingSink::TEvent& Event) {
        if (Event.Arguments[1].toInt() == gvMemberStateOnAir && next < 12) {
            appended.push_back(f.Member(next % 8, QStringLiteral("Post %1").arg(next)));
            f.Group->AppendScene(appended.back());
            ++next;
        }
    };
    f.Group->ClearRun();
    appended.push_back(f.Member(0, "Post 0"));
    f.Group->AppendScene(appended.back());
    f.Group->StartRun();
    for (int i = 0; i < 20000 && f.Sink->Events.size() < 24; ++i)
        f.Engine->QueryControl()->AdvanceFrames(1);
    ASSERT_EQ(f.Sink->Events.size(), 24u);
    // Every member entered before it left, and they left in the order they entered.
    QStringList entered, left;
    for (const QString& event : f.Seen())
        (event.endsWith(":0") ? entered : left) << event.section(':', 0, 0);
    EXPECT_EQ(entered, left);
    EXPECT_EQ(entered.mid(0, 9), QStringList({ "0", "1", "2", "3", "4", "5", "6", "7", "0" }));
}

TEST(SceneGroup, RollMovesBottomToTopAndClearRunIsSilent)
{
    TGroupFixture f("Roll");
    f.Group->AppendScene(f.Member(1, "Roll card"));
    f.Group->StartRun();
    f.Scene->SetOnline(0, 25, true, 0);
    f.Engine->QueryControl()->AdvanceFrames(60);
    ASSERT_EQ(f.Seen(), QStringList({ "1:0" }));
    // The card shows in the lower part of the run area, not yet at the top.
    gvPtr<IgvImage> image;
    f.Scene->RenderFrame(0, 1920, -1080, image, false, false);
    const QImage frame = TgvTools().ImageToPicture(image);
    gvPtr<IgvImage> emptyImage;
    gvPtr<IgvScene> empty = NewScene(f.Engine, "Roll");
    empty->RenderFrame(0, 1920, -1080, emptyImage, false, false);
    const QImage bare = TgvTools().ImageToPicture(emptyImage);
    EXPECT_GT(DifferentPixels(frame, bare, QRect(1380, 800, 440, 110)), 1000);
    EXPECT_EQ(DifferentPixels(frame, bare, QRect(1380, 214, 440, 300)), 0);

    EXPECT_TRUE(f.Group->ClearRun());
    f.Engine->QueryControl()->AdvanceFrames(2000);
    EXPECT_EQ(f.Seen(), QStringList({ "1:0" }));
}

TEST(SceneGroup, RepeatOptionAndGoingOffAir)
{
    TGroupFixture f("Crawl");
    f.Group->SetGroupOption(gvGroupRepeat);
    f.Group->AppendScene(f.Member(4, "Again and again"));
    f.Group->StartRun();
    f.Scene->SetOnline(0, 30, true, 0);
    for (int i = 0; i < 5000 && f.Sink->Events.size() < 4; ++i)
        f.Engine->QueryControl()->AdvanceFrames(1);
    EXPECT_EQ(f.Seen(), QStringList({ "4:0", "4:1", "4:0", "4:1" }));

    // Off air the run stops and empties without events.
    f.Engine->QueryControl()->AdvanceFrames(10);
    const size_t count = f.Sink->Events.size();
    f.Scene->SetOffline(0);
    f.Engine->QueryControl()->AdvanceFrames(3000);
    EXPECT_EQ(f.Sink->Events.size(), count);
}
