// Approval in the real main window: what "Require approval" does to posts already in a rundown,
// decisions that read the same after a restart, and a cue that never rests on a pending post.
#include "tests/support/TestHttpServer.h"
#include "tests/ui/RundownTestSupport.h"
#include "tests/ui/ShowRun.h"
#include "ui/TProgramStrip.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSettings>

using namespace gvtest;

namespace {

QString StateText(const TfrmRundown& Rundown, const TContentItem* Item)
{
    const QModelIndex row = Rundown.Model()->IndexOf(Item);
    return Rundown.Model()->data(Rundown.Model()->index(row.row(), TRundownModel::colState)).toString();
}

QString CountsLine(const TfrmRundown& Rundown)
{
    return Rundown.findChild<QLabel*>("lblModeration")->text();
}

// Every item's ID with its decision, in the source's order.
QStringList Decisions(const TBaseDataSource& Source)
{
    static const char* const names[] = { "approved", "pending", "rejected" };
    QStringList decisions;
    for (int i = 0; i < Source.Count(); ++i)
        decisions << Source.ByIndex(i)->ID() + "=" + names[Source.ByIndex(i)->Approval()];
    return decisions;
}

// The operator's decision on one row through the rundown's command.
void Decide(TfrmRundown& Rundown, const TContentItem* Item, const char* Action)
{
    SelectRows(Rundown, { Rundown.Model()->RowOf(Item) });
    Rundown.findChild<QAction*>(QLatin1String(Action))->trigger();
}

class ApprovalShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
        Home.UseDemoEngine();
    }
    // A shown live source over the local feed, with every post of Ids in its rundown.
    TLiveDataSource* ShownFeed(TShowRun& Run, const QString& Name, const QStringList& Ids)
    {
        Server.Serve("/" + Name, FeedAnswer(Ids), "application/xml");
        TLiveDataSource* source = Run.AddFeed(Name, Server.Url("/" + Name));
        source->SetStyle(0);
        Run.Host->DataSourceManager()->ShowDataSource(source);
        EXPECT_TRUE(WaitUntil([&] { return source->Count() == Ids.size(); }, 20000));
        Run.RundownOf(source)->Model()->Flush();
        return source;
    }

    TempAppFolder Home;
    TestHttpServer Server;
};

} // namespace

// Posts nobody decided about wait once approval is switched on; the one on air stays on air and
// shows it waits; the cue and the strip's next post move to the only approved post.
TEST_F(ApprovalShow, RequiringApprovalMakesUndecidedPostsPendingAndKeepsWhatIsOnAir)
{
    TShowRun run;
    TLiveDataSource* wall = ShownFeed(run, "Wall", { "w1", "w2", "w3", "w4" });
    TfrmRundown* rundown = run.RundownOf(wall);
    SelectRows(*rundown, { 0 });
    rundown->findChild<QAction*>("actionPlay")->trigger();
    ASSERT_EQ(wall->ByID("w1")->Status(), csOnAir);
    Decide(*rundown, wall->ByID("w3"), "actionApprove");

    rundown->findChild<QCheckBox*>("cbRequireApproval")->setChecked(true);
    EXPECT_TRUE(wall->Config().RequireApproval);
    EXPECT_EQ(Decisions(*wall), QStringList({ "w1=pending", "w2=pending", "w3=approved", "w4=pending" }));
    EXPECT_EQ(wall->ByID("w1")->Status(), csOnAir) << "what is on air stays on air";
    EXPECT_EQ(StateText(*rundown, wall->ByID("w1")), QString::fromUtf8("On Air \u00B7 Pending"));
    EXPECT_EQ(StateText(*rundown, wall->ByID("w2")), "Pending");
    EXPECT_EQ(wall->NextItem(), wall->ByID("w3"));
    ASSERT_TRUE(WaitUntil([&] {
        return CountsLine(*rundown).startsWith(
            QString::fromUtf8("Pending 3 \u00B7 Approved 1 \u00B7 Rejected 0"));
    })) << CountsLine(*rundown).toStdString();
    QCoreApplication::processEvents();
    run.Main->ProgramStrip()->Refresh();
    EXPECT_EQ(run.Main->ProgramStrip()->Cells().value(0).NextItemID, "w3");

    // The next take of the post on air is one nobody approved: autoplay passes it over.
    wall->SetNextItem(wall->ByID("w1"));
    EXPECT_EQ(wall->NextItem(), wall->ByID("w3"));
}

// Every decision reads the same after a restart, for a live source whose posts come back from the
// feed and for a playlist whose items come back from its file.
TEST_F(ApprovalShow, DecisionsReadTheSameAfterARestart)
{
    const QStringList posts { "w1", "w2", "w3", "w4", "w5", "w6" };
    QStringList liveBefore, listBefore;
    QString countsBefore;
    {
        TShowRun run;
        TLiveDataSource* wall = ShownFeed(run, "Wall", posts);
        TfrmRundown* rundown = run.RundownOf(wall);
        // Aired before approval was required, then switched on: its decision is "pending" too.
        SelectRows(*rundown, { 0 });
        rundown->findChild<QAction*>("actionPlay")->trigger();
        rundown->findChild<QCheckBox*>("cbRequireApproval")->setChecked(true);
        Decide(*rundown, wall->ByID("w2"), "actionApprove");
        Decide(*rundown, wall->ByID("w3"), "actionReject");
        Decide(*rundown, wall->ByID("w4"), "actionApprove");

        auto* show = new TPlaylist(run.Host->PlaylistManager());
        show->SetName("Show");
        run.Host->PlaylistManager()->Add(show);
        for (const char* id : { "w2", "w3", "w5" }) {
            auto* copy = new TContentItem;
            copy->Assign(*wall->ByID(id), true);
            show->Add(copy);
        }
        run.Host->PlaylistManager()->ShowPlaylist(show);
        run.RundownOf(show)->Model()->Flush();
        Decide(*run.RundownOf(show), show->ByID("w5"), "actionReject");

        liveBefore = Decisions(*wall);
        listBefore = Decisions(*show);
        ASSERT_EQ(liveBefore,
            QStringList(
                { "w1=pending", "w2=approved", "w3=rejected", "w4=approved", "w5=rejected", "w6=pending" }))
            << "a decision in the playlist is about the post, in the source too";
        ASSERT_EQ(listBefore, QStringList({ "w2=approved", "w3=rejected", "w5=rejected" }));
        ASSERT_TRUE(WaitUntil([&] { return CountsLine(*rundown).startsWith("Pending 2 "); }))
            << CountsLine(*rundown).toStdString();
        countsBefore = CountsLine(*rundown);
        run.Main->SaveEverything();
    }
    TShowRun run;
    TLiveDataSource* wall = run.Source("Wall");
    TPlaylist* show = run.Playlist("Show");
    ASSERT_TRUE(wall && show);
    ASSERT_TRUE(WaitUntil([&] { return wall->Count() == posts.size(); }, 20000));
    EXPECT_EQ(Decisions(*wall), liveBefore);
    EXPECT_EQ(Decisions(*show), listBefore);
    run.Host->DataSourceManager()->ShowDataSource(wall);
    run.RundownOf(wall)->Model()->Flush();
    EXPECT_TRUE(WaitUntil([&] { return CountsLine(*run.RundownOf(wall)) == countsBefore; }))
        << CountsLine(*run.RundownOf(wall)).toStdString() << " vs " << countsBefore.toStdString();
}

// In a source that requires approval only approved posts are cued, by every way of cueing; a
// "No" to the approve question moves the cue on to the next approved post, or to none.
TEST_F(ApprovalShow, APendingPostIsNeverTheCue)
{
    TShowRun run;
    TLiveDataSource* wall = ShownFeed(run, "Wall", { "w1", "w2", "w3", "w4" });
    TfrmRundown* rundown = run.RundownOf(wall);
    rundown->findChild<QCheckBox*>("cbRequireApproval")->setChecked(true);
    Decide(*rundown, wall->ByID("w3"), "actionApprove");
    ASSERT_EQ(wall->NextItem(), wall->ByID("w3"));

    struct TCase {
        const char* Way;
        std::function<void()> Cue;
        const char* Expected;
    };
    const TCase cases[] = {
        { "the operator's Set as Next Item",
            [&] {
                SelectRows(*rundown, { 1 });
                rundown->findChild<QAction*>("actionSetNextItem")->trigger();
            },
            "w3" },
        { "a cue by the source (API, GPI, restart)", [&] { wall->SetNextItem(wall->ByID("w4")); }, "w3" },
        { "Play answered No",
            [&] {
                SelectRows(*rundown, { 0 });
                const auto answer = Answer(QMessageBox::No);
                rundown->findChild<QAction*>("actionPlay")->trigger();
                EXPECT_TRUE(answer->Asked);
            },
            "w3" },
    };
    for (const TCase& test : cases) {
        wall->SetNextItem(nullptr);
        test.Cue();
        ASSERT_TRUE(wall->NextItem()) << test.Way;
        EXPECT_EQ(wall->NextItem()->ID(), test.Expected) << test.Way;
        EXPECT_EQ(wall->ByID("w1")->Status(), csIdle) << test.Way;
        EXPECT_EQ(StateText(*rundown, wall->ByID("w1")), "Pending") << test.Way;
        EXPECT_EQ(StateText(*rundown, wall->ByID("w4")), "Pending") << test.Way;
        QCoreApplication::processEvents();
        run.Main->ProgramStrip()->Refresh();
        EXPECT_EQ(run.Main->ProgramStrip()->Cells().value(0).NextItemID, test.Expected) << test.Way;
    }

    // With no approved post left, "No" leaves no cue at all.
    Decide(*rundown, wall->ByID("w3"), "actionReject");
    SelectRows(*rundown, { 1 });
    const auto answer = Answer(QMessageBox::No);
    rundown->findChild<QAction*>("actionPlay")->trigger();
    EXPECT_TRUE(answer->Asked);
    EXPECT_EQ(wall->NextItem(), nullptr);
    QCoreApplication::processEvents();
    run.Main->ProgramStrip()->Refresh();
    EXPECT_TRUE(run.Main->ProgramStrip()->Cells().value(0).NextItemID.isEmpty());
}
