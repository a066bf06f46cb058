// The moderation commands of a rundown, the "Authors" page of "Configure" and the "As-Run" dock,
// on real widgets.
#include "moderation/TModeration.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TAsRunDock.h"
#include "ui/TAsRunModel.h"
#include "ui/TAuthorsPage.h"
#include "ui/TRundownModeration.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace gvtest;

namespace {

QAction* Action(const TfrmRundown& Rundown, const char* Name)
{
    return Rundown.findChild<QAction*>(QLatin1String(Name));
}

// The rows the list shows, hidden ones left out.
QStringList ShownIDs(const TfrmRundown& Rundown)
{
    QStringList ids;
    for (int row = 0; row < Rundown.Model()->rowCount(); ++row)
        if (!Rundown.List()->isRowHidden(row, QModelIndex()))
            ids << Rundown.Model()->Item(row)->ID();
    return ids;
}

} // namespace

class RundownModeration : public RundownHostFixture {
protected:
    void SetUp() override
    {
        RundownHostFixture::SetUp();
        Moderation = std::make_unique<TModeration>(*Host);
    }
    void TearDown() override
    {
        Moderation.reset();
        RundownHostFixture::TearDown();
    }
    // A playlist whose items c and d wait for approval.
    TPlaylist* ShowWithPending(TfrmRundown& Rundown)
    {
        TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c", "d" });
        playlist->Config().RequireApproval = true;
        playlist->ByID("c")->SetApproval(apPending);
        playlist->ByID("d")->SetApproval(apPending);
        Rundown.SetDataSource(playlist);
        Rundown.resize(1500, 900);
        Rundown.show();
        EXPECT_TRUE(WaitUntil([&] { return Rundown.List()->isVisible(); }));
        return playlist;
    }
    void PressOnList(TfrmRundown& Rundown, int Row, Qt::Key Key)
    {
        SelectRows(Rundown, { Row });
        Rundown.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Rundown));
        Rundown.List()->setFocus();
        QTest::keyClick(Rundown.List(), Key);
    }

    std::unique_ptr<TModeration> Moderation;
};

TEST_F(RundownModeration, KeysApproveRejectAndBlockAndTheStatusLineCounts)
{
    TfrmRundown rundown(Moderation.get());
    TPlaylist* playlist = ShowWithPending(rundown);
    QLabel* status = rundown.findChild<QLabel*>("lblModeration");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Pending 2 \u00B7 Approved 2 \u00B7 Rejected 0");
    EXPECT_EQ(TRundownModel::CellText(*playlist->ByID("c"), TRundownModel::colState, 0, Moderation.get()),
        "Pending");

    PressOnList(rundown, 2, Qt::Key_A);
    EXPECT_EQ(playlist->ByID("c")->Approval(), apApproved);
    PressOnList(rundown, 3, Qt::Key_R);
    EXPECT_EQ(playlist->ByID("d")->Approval(), apRejected);
    EXPECT_EQ(ShownIDs(rundown), QStringList({ "a", "b", "c" })) << "a rejected row hides";
    EXPECT_EQ(status->text(), "Pending 0 \u00B7 Approved 3 \u00B7 Rejected 1");
    Action(rundown, "actionShowRejected")->setChecked(true);
    EXPECT_EQ(ShownIDs(rundown), QStringList({ "a", "b", "c", "d" }));
    PressOnList(rundown, 3, Qt::Key_A);
    EXPECT_EQ(playlist->ByID("d")->Approval(), apApproved) << "a rejection is restorable";

    const auto answer = Answer(QMessageBox::Yes);
    PressOnList(rundown, 0, Qt::Key_B);
    EXPECT_TRUE(answer->Asked);
    EXPECT_TRUE(answer->Text.contains("@a")) << answer->Text.toStdString();
    EXPECT_EQ(Rows(*rundown.Model()).size(), 3);
    EXPECT_EQ(playlist->ByID("a"), nullptr);
    EXPECT_TRUE(Moderation->Authors().Contains(TAuthorList::akBlocked, { QString(), "@a" }));
}

// As on the moderation page, a decision moves the selection on to the next pending row, round
// from the end; without another pending row it stays.
TEST_F(RundownModeration, ADecisionMovesTheSelectionToTheNextPendingRow)
{
    struct TCase {
        QStringList Pending;
        int Row;
        Qt::Key Key;
        QString Selected;
    };
    const TCase cases[] = {
        { { "b", "d", "e" }, 1, Qt::Key_A, "d" },
        { { "b", "d", "e" }, 3, Qt::Key_R, "e" },
        { { "b", "d" }, 3, Qt::Key_A, "b" },
        { { "b" }, 1, Qt::Key_A, "b" },
        { { "b", "c", "d" }, 1, Qt::Key_B, "c" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on row %2 of pending %3")
                         .arg(QKeySequence(test.Key).toString())
                         .arg(test.Row)
                         .arg(test.Pending.join(','))
                         .toStdString());
        TfrmRundown rundown(Moderation.get());
        TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c", "d", "e" });
        playlist->Config().RequireApproval = true;
        for (const QString& id : test.Pending)
            playlist->ByID(id)->SetApproval(apPending);
        rundown.SetDataSource(playlist);
        rundown.resize(1500, 900);
        rundown.show();
        ASSERT_TRUE(WaitUntil([&] { return rundown.List()->isVisible(); }));
        const QString decided = playlist->ByIndex(test.Row)->ID();
        // Only a block asks first; an answer armed for a key that asks nothing would stay armed.
        const auto answer = test.Key == Qt::Key_B ? Answer(QMessageBox::Yes) : nullptr;
        PressOnList(rundown, test.Row, test.Key);
        if (answer) {
            EXPECT_TRUE(answer->Asked);
        }
        const TContentItem* item = playlist->ByID(decided);
        EXPECT_TRUE(!item || item->Approval() != apPending) << "decided, or gone with its author";
        ASSERT_EQ(rundown.SelectedItems().size(), 1);
        EXPECT_EQ(rundown.SelectedItems().first()->ID().toStdString(), test.Selected.toStdString());
        EXPECT_EQ(
            rundown.List()->currentIndex().row(), rundown.Model()->RowOf(rundown.SelectedItems().first()));
        rundown.SetDataSource(nullptr);
        Host->PlaylistManager()->Delete(playlist);
    }
}

TEST_F(RundownModeration, PlayOnAPendingItemAsksOnceAndApprovesIt)
{
    TfrmRundown rundown(Moderation.get());
    TPlaylist* playlist = ShowWithPending(rundown);
    SelectRows(rundown, { 2 });
    auto answer = Answer(QMessageBox::No);
    Action(rundown, "actionPlay")->trigger();
    EXPECT_TRUE(answer->Asked);
    EXPECT_EQ(playlist->ByID("c")->PlayCount(), 0);
    EXPECT_EQ(playlist->ByID("c")->Approval(), apPending);

    SelectRows(rundown, { 2 });
    answer = Answer(QMessageBox::Yes);
    Action(rundown, "actionPlay")->trigger();
    EXPECT_EQ(playlist->ByID("c")->Status(), csOnAir);
    EXPECT_EQ(playlist->ByID("c")->Approval(), apApproved);
    EXPECT_NE(playlist->NextItem(), playlist->ByID("d")) << "the pending d is not cued";

    // An approved item plays without a question. The watch for one ends with this test, so it
    // cannot answer another test's question.
    bool asked = false;
    {
        const gvtest::TQuestionAnswerer answerer([&asked](const QString&) { return asked = true, false; });
        SelectRows(rundown, { 1 });
        Action(rundown, "actionPlay")->trigger();
        EXPECT_EQ(playlist->ByID("b")->Status(), csOnAir);
        QTest::qWait(200);
    }
    EXPECT_FALSE(asked);
}

TEST_F(RundownModeration, ARefusedTakeShowsWhyOnTheStatusLine)
{
    TfrmRundown rundown(Moderation.get());
    TPlaylist* playlist = ShowWithPending(rundown);
    Moderation->Authors().Add(TAuthorList::akBlocked, { QString(), "b" });
    SelectRows(rundown, { 1 });
    Action(rundown, "actionPlay")->trigger();
    EXPECT_EQ(playlist->ByID("b")->PlayCount(), 0);
    EXPECT_TRUE(rundown.findChild<QLabel*>("lblModeration")
                    ->text()
                    .contains("Not taken to air: the author @b is blocked"));
}

TEST_F(RundownModeration, TheAuthorsPageEditsTheListsAndAppliesANewBlock)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b" });
    TAuthorsPage page(Moderation.get());
    page.NetworkEdit()->setText("");
    page.HandleEdit()->setText("@b");
    page.AddAuthor(TAuthorList::akBlocked);
    page.HandleEdit()->setText("trusty");
    page.AddAuthor(TAuthorList::akTrusted);
    EXPECT_EQ(page.Table(TAuthorList::akBlocked)->rowCount(), 1);
    EXPECT_TRUE(Moderation->Authors().List(TAuthorList::akBlocked).isEmpty()) << "nothing before OK";
    page.Apply();
    EXPECT_EQ(playlist->Count(), 1);
    EXPECT_EQ(Moderation->Authors().List(TAuthorList::akTrusted), QList<TAuthor>({ { "", "trusty" } }));

    TAuthorsPage second(Moderation.get());
    ASSERT_EQ(second.Table(TAuthorList::akBlocked)->rowCount(), 1);
    second.Table(TAuthorList::akBlocked)->selectRow(0);
    second.RemoveSelected(TAuthorList::akBlocked);
    second.Apply();
    EXPECT_TRUE(Moderation->Authors().List(TAuthorList::akBlocked).isEmpty());
}

TEST_F(RundownModeration, TheAsRunDockFollowsTodayAndExportsARange)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b" });
    Moderation->Approve(*playlist, *playlist->ByID("a"));
    TAsRunDock dock(Moderation.get());
    EXPECT_EQ(dock.Model()->rowCount(), 0) << "the file is read when the dock is first shown";
    dock.show();
    ASSERT_TRUE(WaitUntil([&] { return dock.isVisible(); }));
    EXPECT_EQ(dock.Model()->rowCount(), 1) << "today's entries from the file";
    ASSERT_TRUE(playlist->PlayAndCueNext(playlist->ByID("b"), TTake()));
    ASSERT_EQ(dock.Model()->rowCount(), 2);
    EXPECT_EQ(dock.Model()->index(1, TAsRunModel::colEvent).data().toString(), "on air");
    EXPECT_EQ(dock.Model()->index(1, TAsRunModel::colText).data().toString(), "Post b");

    dock.FromEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
    dock.ToEdit()->setDateTime(QDateTime::currentDateTime().addSecs(3600));
    QString error;
    ASSERT_TRUE(dock.ExportTo(Home.FilePath("range.csv"), error)) << error.toStdString();
    EXPECT_EQ(Home.ReadFile("range.csv").count("\r\n"), 3);
    dock.ToEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-1800));
    ASSERT_TRUE(dock.ExportTo(Home.FilePath("empty.csv"), error));
    EXPECT_EQ(Home.ReadFile("empty.csv").count("\r\n"), 1) << "the header only";
}
