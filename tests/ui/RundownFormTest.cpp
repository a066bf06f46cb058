#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "engine/TfrmPreview.h"
#include "tests/support/TestHost.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TRundownDelegate.h"
#include "ui/TfrmEditText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace gvtest;

namespace {

template <class T> T* Find(const TfrmRundown& Rundown, const char* Name)
{
    T* child = Rundown.findChild<T*>(QLatin1String(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

QAction* Action(const TfrmRundown& Rundown, const char* Name)
{
    return Find<QAction>(Rundown, Name);
}

QStringList MenuTexts(QMenu* Menu)
{
    QStringList texts;
    for (QAction* action : Menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// A playlist shown in a rundown, without a host: no scenes, no preview, no files.
struct TPlaylistRundown {
    explicit TPlaylistRundown(const QStringList& Ids)
    {
        for (const QString& id : Ids)
            Playlist.Add(MakeItem(id));
        Rundown.SetDataSource(&Playlist);
        Rundown.resize(1300, 800);
    }
    TPlaylist Playlist { nullptr };
    TfrmRundown Rundown;
};

} // namespace

// The data sources and rundowns of these tests need the process host.
using RundownForm = gvtest::THostTest;
using EditTextDialog = gvtest::THostTest;

TEST_F(RundownForm, LeavesTheHostLinksItJoinedWhicheverHostIsSetByThen)
{
    const QList<TEventLinks*> links
        = { Host.EventLinks(), Host.DataSourceManager()->EventLinks(), Host.PlaylistManager()->EventLinks() };
    QList<int> before;
    for (TEventLinks* list : links)
        before << list->Count();
    auto rundown = std::make_unique<TfrmRundown>();
    for (int i = 0; i < links.size(); ++i)
        ASSERT_EQ(links[i]->Count(), before[i] + 1);
    {
        const gvtest::TempAppFolder otherFolder;
        const gvtest::TTestHost other;
        rundown.reset();
    }
    for (int i = 0; i < links.size(); ++i)
        EXPECT_EQ(links[i]->Count(), before[i]) << "a freed rundown is still called by link list " << i;
}

TEST_F(RundownForm, PanelsCaptionsAndDefaultArrangement)
{
    TLiveDataSource source(nullptr);
    source.SetName("Election night");
    source.Config().PlaybackEnabled = true;
    TfrmRundown rundown;
    rundown.SetDataSource(&source);
    rundown.resize(1400, 900);
    rundown.show();
    auto* list = Find<QDockWidget>(rundown, "dpRundown");
    auto* playback = Find<QDockWidget>(rundown, "dpPlaybackControls");
    auto* preview = Find<QDockWidget>(rundown, "dpPreview");
    auto* setup = Find<QDockWidget>(rundown, "dpSetup");
    auto* controls = Find<QDockWidget>(rundown, "dpDataSourceControls");
    EXPECT_EQ(list->windowTitle(), "Data Source");
    EXPECT_EQ(playback->windowTitle(), "Playback Controls");
    EXPECT_EQ(playback->minimumWidth(), 300);
    EXPECT_EQ(setup->minimumWidth(), 600);
    // Only "Playback Controls" can be closed.
    for (QDockWidget* dock : { list, preview, setup, controls })
        EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetClosable) << dock->objectName().toStdString();
    EXPECT_TRUE(playback->features() & QDockWidget::DockWidgetClosable);
    EXPECT_EQ(rundown.dockWidgetArea(list), Qt::TopDockWidgetArea);
    EXPECT_EQ(rundown.dockWidgetArea(playback), Qt::BottomDockWidgetArea);
    EXPECT_EQ(rundown.dockWidgetArea(preview), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(rundown.tabifiedDockWidgets(preview).contains(setup));
    // No plug-in pane: "Data Source Controls" stays hidden.
    EXPECT_TRUE(controls->isHidden());

    playback->setFloating(true);
    EXPECT_EQ(playback->windowTitle(), "Playback Controls - Election night");
    preview->setFloating(true);
    rundown.ResetDockingLayout();
    EXPECT_FALSE(playback->isFloating());
    EXPECT_FALSE(preview->isFloating());
    EXPECT_EQ(playback->windowTitle(), "Playback Controls");
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(rundown.tabifiedDockWidgets(preview).contains(setup));

    // Playlists: other caption, no refresh, no auto-refresh box.
    TPlaylist playlist(nullptr);
    rundown.SetDataSource(&playlist);
    EXPECT_EQ(list->windowTitle(), "Playlist");
    EXPECT_TRUE(Find<QWidget>(rundown, "btnRefresh")->isHidden());
    EXPECT_TRUE(Find<QCheckBox>(rundown, "cbAutoRefresh")->isHidden());
    EXPECT_FALSE(Action(rundown, "actionRefresh")->isVisible());
    rundown.SetDataSource(nullptr);
}

TEST_F(RundownForm, ActionsCarryTheirCaptionsAndShortcuts)
{
    TfrmRundown rundown;
    struct TCase {
        const char* Name;
        const char* Caption;
        QKeySequence Key;
    };
    const TCase cases[] = {
        { "actionPlay", "Play", QKeySequence(Qt::Key_F1) },
        { "actionAdvance", "Advance", QKeySequence(Qt::Key_F2) },
        { "actionAnimateOut", "Animate Out", QKeySequence(Qt::Key_F3) },
        { "actionRefresh", "Refresh", QKeySequence(Qt::Key_F5) },
        { "actionSetNextItem", "Set as Next Item", {} },
        { "actionFloat", "Float", QKeySequence(Qt::CTRL | Qt::Key_F) },
        { "actionUnfloatAll", "Unfloat All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F) },
        { "actionEditText", "Edit Text...", QKeySequence(Qt::Key_F4) },
        { "actionDelete", "Delete", QKeySequence(Qt::Key_Delete) },
        { "actionExport", "&Export to Text...", {} },
        { "actionClearAll", "&Clear all items...", {} },
        { "actionLargerFont", "&Increase Font Size", {} },
        { "actionSmallerFont", "&Decrease Font Size", {} },
        { "actionBackgroundColor", "&Edit Background Color...", {} },
        { "actionPlaybackControls", "Enable Playback Controls", {} },
    };
    for (const TCase& c : cases) {
        QAction* action = Action(rundown, c.Name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(action->shortcut(), c.Key) << c.Name;
    }
    const QStringList colours = { "&No Color", "&Yellow", "&Red", "&Blue", "&Orange", "&Green", "&Purple" };
    for (int i = 0; i < colours.size(); ++i)
        EXPECT_EQ(Action(rundown, QStringLiteral("actionRowColor%1").arg(i).toLatin1())->text(), colours[i]);
}

TEST_F(RundownForm, SettingsLoadWriteBackAndEnablingRules)
{
    TPlaylist playlist(nullptr);
    playlist.Config().Order = poRandom;
    playlist.Config().UnplayedFirst = true;
    playlist.Config().AutoPlayTime = 2.5f;
    playlist.Config().AvoidReplayTime = 40;
    TfrmRundown rundown;
    rundown.SetDataSource(&playlist);
    auto* unplayed = Find<QCheckBox>(rundown, "cbUnplayedFirst");
    auto* avoid = Find<QSpinBox>(rundown, "spinAvoidReplay");
    auto* time = Find<QDoubleSpinBox>(rundown, "spinAutoPlayTime");
    EXPECT_TRUE(Find<QRadioButton>(rundown, "rbRandom")->isChecked());
    EXPECT_TRUE(unplayed->isChecked());
    EXPECT_EQ(avoid->value(), 40);
    EXPECT_DOUBLE_EQ(time->value(), 2.5);
    EXPECT_EQ(time->minimum(), 0.5);
    EXPECT_EQ(time->maximum(), 99999);
    EXPECT_EQ(time->decimals(), 1);
    EXPECT_EQ(avoid->maximum(), 120);
    EXPECT_EQ(Find<QSpinBox>(rundown, "spinMaxItems")->minimum(), 10);
    EXPECT_EQ(Find<QSpinBox>(rundown, "spinMaxItems")->maximum(), 300);
    // A playlist is never trimmed: no maximum shown.
    EXPECT_TRUE(Find<QSpinBox>(rundown, "spinMaxItems")->isHidden());

    // Sequential order: the replay guard and "unplayed first" go grey, the box shows unchecked.
    Find<QRadioButton>(rundown, "rbSequential")->click();
    EXPECT_EQ(playlist.Config().Order, poSequential);
    Find<QCheckBox>(rundown, "cbAnimateOut")->click(); // a write-back while sequential
    EXPECT_TRUE(playlist.Config().UnplayedFirst);
    EXPECT_FALSE(unplayed->isEnabled());
    EXPECT_FALSE(unplayed->isChecked());
    EXPECT_FALSE(avoid->isEnabled());
    Find<QRadioButton>(rundown, "rbLowestPlaycount")->click();
    EXPECT_EQ(playlist.Config().Order, poLowestPlaycount);
    EXPECT_TRUE(unplayed->isEnabled());
    EXPECT_TRUE(avoid->isEnabled());
    EXPECT_TRUE(unplayed->isChecked());

    // Every change writes all controls back; the time also sets the autoplay interval.
    Find<QCheckBox>(rundown, "cbAutoFloat")->click();
    EXPECT_TRUE(playlist.Config().AutoFloat);
    time->setValue(2.3);
    EXPECT_FLOAT_EQ(playlist.Config().AutoPlayTime, 2.3f);
    EXPECT_EQ(playlist.AutoPlayIntervalMs(), 2300);
    avoid->setValue(120);
    EXPECT_EQ(playlist.Config().AvoidReplayTime, 120);
    Find<QCheckBox>(rundown, "cbAutoScroll")->click();
    EXPECT_TRUE(playlist.Config().AutoScroll);
    rundown.SetDataSource(nullptr);
}

TEST_F(RundownForm, PlaybackControlsToggleShowsPlaybackAndSetup)
{
    TPlaylistRundown fixture({ "a" });
    TfrmRundown& rundown = fixture.Rundown;
    rundown.show();
    auto* playback = Find<QDockWidget>(rundown, "dpPlaybackControls");
    auto* setup = Find<QDockWidget>(rundown, "dpSetup");
    auto* preview = Find<QDockWidget>(rundown, "dpPreview");
    QAction* toggle = Action(rundown, "actionPlaybackControls");
    EXPECT_FALSE(playback->isVisible());
    EXPECT_FALSE(setup->isVisible());
    toggle->trigger();
    EXPECT_TRUE(fixture.Playlist.Config().PlaybackEnabled);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(playback->isVisible());
    EXPECT_FALSE(setup->isHidden());
    EXPECT_FALSE(preview->isHidden());
    toggle->trigger();
    EXPECT_FALSE(fixture.Playlist.Config().PlaybackEnabled);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(playback->isHidden());
    EXPECT_TRUE(setup->isHidden());
    EXPECT_TRUE(preview->isHidden());
}

TEST_F(RundownForm, DeleteRemovesIdleAndCuedRowsAndKeepsItemsInUse)
{
    TPlaylistRundown fixture({ "a", "b", "c", "d", "e" });
    TPlaylist& playlist = fixture.Playlist;
    playlist.ByID("b")->SetStatus(csOnAir);
    playlist.ByID("d")->SetStatus(csUpNext);
    ASSERT_EQ(playlist.NextItem(), playlist.ByID("a"));
    SelectRows(fixture.Rundown, { 0, 1, 2, 3 });
    const auto answer = Answer(QMessageBox::Yes);
    Action(fixture.Rundown, "actionDelete")->trigger();
    EXPECT_EQ(answer->Text, "Are you sure you want to delete these items?");
    EXPECT_EQ(answer->Icon, QMessageBox::Warning);
    EXPECT_EQ(IDs(Items(playlist)), QStringList({ "b", "d", "e" }));
    EXPECT_EQ(Rows(*fixture.Rundown.Model()), Items(playlist));
    EXPECT_EQ(playlist.NextItem(), nullptr);

    SelectRows(fixture.Rundown, { 2 });
    const auto single = Answer(QMessageBox::Yes);
    Action(fixture.Rundown, "actionDelete")->trigger();
    EXPECT_EQ(single->Text, "Are you sure you want to delete this item?");
    EXPECT_EQ(IDs(Items(playlist)), QStringList({ "b", "d" }));
}

TEST_F(RundownForm, DeleteDoesNothingInADataSource)
{
    TLiveDataSource source(nullptr);
    source.Add(MakeItem("x"));
    TfrmRundown rundown;
    rundown.SetDataSource(&source);
    SelectRows(rundown, { 0 });
    Action(rundown, "actionDelete")->trigger(); // no question comes: a box would block here
    EXPECT_EQ(source.Count(), 1);
    rundown.ItemMenu()->popup(QPoint(0, 0));
    EXPECT_FALSE(MenuTexts(rundown.ItemMenu()).contains("Delete"));
    EXPECT_FALSE(MenuTexts(rundown.ItemMenu()).contains("Edit Text..."));
    rundown.ItemMenu()->hide();
    rundown.SetDataSource(nullptr);
}

TEST_F(RundownForm, EveryQuestionAnsweredNoChangesNothing)
{
    TPlaylistRundown fixture({ "a", "b", "c" });
    TPlaylist& playlist = fixture.Playlist;
    playlist.ByID("b")->SetFloated(true);
    SelectRows(fixture.Rundown, { 0, 2 });
    struct TCase {
        const char* Action;
        const char* Question;
        QMessageBox::Icon Icon;
    };
    const TCase cases[] = {
        { "actionDelete", "Are you sure you want to delete these items?", QMessageBox::Warning },
        { "actionUnfloatAll", "Are you sure you want to unfloat all items", QMessageBox::Question },
        { "actionClearAll", "Are you sure you want to clear all items?", QMessageBox::Warning },
    };
    for (const TCase& c : cases) {
        const auto answer = Answer(QMessageBox::No);
        Action(fixture.Rundown, c.Action)->trigger();
        EXPECT_TRUE(answer->Asked);
        EXPECT_EQ(answer->Text, QString::fromLatin1(c.Question));
        EXPECT_EQ(answer->Icon, c.Icon);
        EXPECT_EQ(IDs(Items(playlist)), QStringList({ "a", "b", "c" })) << c.Action;
        EXPECT_TRUE(playlist.ByID("b")->Floated()) << c.Action;
        EXPECT_EQ(fixture.Rundown.Model()->rowCount(), 3);
    }
    // And Yes does it.
    const auto unfloat = Answer(QMessageBox::Yes);
    Action(fixture.Rundown, "actionUnfloatAll")->trigger();
    EXPECT_FALSE(playlist.ByID("b")->Floated());
    const auto clear = Answer(QMessageBox::Yes);
    Action(fixture.Rundown, "actionClearAll")->trigger();
    EXPECT_EQ(playlist.Count(), 0);
    EXPECT_EQ(fixture.Rundown.Model()->rowCount(), 0);
}

TEST_F(RundownForm, FloatFollowsTheFirstSelectedItem)
{
    TPlaylistRundown fixture({ "a", "b", "c" });
    TPlaylist& playlist = fixture.Playlist;
    TfrmRundown& rundown = fixture.Rundown;
    QAction* floatAction = Action(rundown, "actionFloat");
    rundown.List()->selectionModel()->clear();
    EXPECT_FALSE(floatAction->isEnabled());
    playlist.ByID("c")->SetFloated(true);
    SelectRows(rundown, { 0, 2 });
    EXPECT_FALSE(floatAction->isChecked());
    floatAction->trigger();
    EXPECT_TRUE(playlist.ByID("a")->Floated());
    EXPECT_TRUE(playlist.ByID("c")->Floated());
    EXPECT_TRUE(floatAction->isChecked());
    floatAction->trigger();
    EXPECT_FALSE(playlist.ByID("a")->Floated());
    EXPECT_FALSE(playlist.ByID("c")->Floated());
}

TEST_F(RundownForm, SetNextNeedsExactlyOneRowAndCuesIt)
{
    TPlaylistRundown fixture({ "a", "b", "c" });
    TPlaylist& playlist = fixture.Playlist;
    TfrmRundown& rundown = fixture.Rundown;
    QAction* setNext = Action(rundown, "actionSetNextItem");
    SelectRows(rundown, { 0, 2 });
    EXPECT_FALSE(setNext->isEnabled());
    SelectRows(rundown, { 1 });
    EXPECT_TRUE(setNext->isEnabled());
    setNext->trigger();
    EXPECT_EQ(playlist.NextItem(), playlist.ByID("b"));
    EXPECT_EQ(playlist.ByID("b")->Status(), csCued);
    EXPECT_EQ(playlist.ByID("a")->Status(), csIdle);
}

TEST_F(RundownForm, DropFromAnotherRundownCopiesInSourceOrder)
{
    TPlaylistRundown from({ "s1", "s2", "s3", "s4" });
    TPlaylistRundown to({ "t1", "t2", "t3" });
    SelectRows(from.Rundown, { 3, 0, 2 });
    const QList<TContentItem*> dragged = from.Rundown.SelectedItems();
    ASSERT_EQ(IDs(dragged), QStringList({ "s1", "s3", "s4" }));
    const auto texts = [](const TBaseDataSource& Source) {
        QStringList list;
        for (const TContentItem* item : Items(Source))
            list << item->GetFieldValue("text");
        return list;
    };

    // Below the last row: appended, in the other list's order, with new IDs.
    ASSERT_TRUE(to.Rundown.DropItems(&from.Rundown, dragged, -1, false));
    EXPECT_EQ(texts(to.Playlist),
        QStringList({ "Post t1", "Post t2", "Post t3", "Post s1", "Post s3", "Post s4" }));
    for (int i = 3; i < 6; ++i) {
        EXPECT_TRUE(to.Playlist.ByIndex(i)->ID().startsWith('{'));
        EXPECT_EQ(from.Playlist.ByID(to.Playlist.ByIndex(i)->ID()), nullptr);
    }
    EXPECT_TRUE(WaitUntil([&] { return Rows(*to.Rundown.Model()) == Items(to.Playlist); }));
    // On the lower half of the first row: right behind it. On its upper half: in front of it.
    ASSERT_TRUE(to.Rundown.DropItems(&from.Rundown, { from.Playlist.ByID("s2") }, 0, true));
    EXPECT_EQ(texts(to.Playlist)[1], "Post s2");
    ASSERT_TRUE(to.Rundown.DropItems(
        &from.Rundown, { from.Playlist.ByID("s1"), from.Playlist.ByID("s2") }, 0, false));
    EXPECT_EQ(texts(to.Playlist).mid(0, 3), QStringList({ "Post s1", "Post s2", "Post t1" }));
    EXPECT_EQ(from.Playlist.Count(), 4);
    EXPECT_EQ(Rows(*to.Rundown.Model()), Items(to.Playlist));

    // A data source's rundown takes no drops.
    TLiveDataSource live(nullptr);
    TfrmRundown liveRundown;
    liveRundown.SetDataSource(&live);
    EXPECT_FALSE(liveRundown.DropItems(&from.Rundown, dragged, -1, false));
    EXPECT_EQ(live.Count(), 0);
    liveRundown.SetDataSource(nullptr);
}

TEST_F(RundownForm, DropWithinAPlaylistMovesTheSelection)
{
    TPlaylistRundown fixture({ "a", "b", "c", "d", "e" });
    TfrmRundown& rundown = fixture.Rundown;
    // Focused "a" (index 0) with "b", dropped on the upper half of "d" (index 3 > 0): "a" moves to
    // index 2, "b" right behind it, so both end in front of "d".
    SelectRows(rundown, { 0, 1 });
    ASSERT_TRUE(rundown.DropItems(&rundown, rundown.SelectedItems(), 3, false));
    EXPECT_EQ(IDs(Items(fixture.Playlist)), QStringList({ "c", "a", "b", "d", "e" }));
    EXPECT_EQ(Rows(*rundown.Model()), Items(fixture.Playlist));
    // Focused "e" dropped on the lower half of "c" (index 0 < 4): to index 1.
    SelectRows(rundown, { 4 });
    ASSERT_TRUE(rundown.DropItems(&rundown, rundown.SelectedItems(), 0, true));
    EXPECT_EQ(IDs(Items(fixture.Playlist)), QStringList({ "c", "e", "a", "b", "d" }));
    // Below the last row: to the end.
    SelectRows(rundown, { 0 });
    ASSERT_TRUE(rundown.DropItems(&rundown, rundown.SelectedItems(), -1, false));
    EXPECT_EQ(IDs(Items(fixture.Playlist)), QStringList({ "e", "a", "b", "d", "c" }));
    EXPECT_EQ(Rows(*rundown.Model()), Items(fixture.Playlist));
}

TEST_F(RundownForm, DropEventOnTheViewportGoesThroughTheRules)
{
    TPlaylistRundown from({ "s1", "s2" });
    TPlaylistRundown to({ "t1" });
    to.Rundown.show();
    SelectRows(from.Rundown, { 0, 1 });
    QMimeData data;
    data.setData(TRundownTree::MimeType(), QByteArray::number(quintptr(&from.Rundown)));
    QWidget* viewport = to.Rundown.List()->viewport();
    const QPoint below(10, viewport->height() - 5);
    QDragEnterEvent enter(below, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(below, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(to.Playlist.Count(), 3);
    EXPECT_EQ(to.Playlist.ByIndex(2)->GetFieldValue("screenname"), "@s2");

    // A rundown that no longer exists is refused.
    QMimeData stale;
    stale.setData(TRundownTree::MimeType(), QByteArray::number(quintptr(1234)));
    QDragEnterEvent refused(below, Qt::CopyAction, &stale, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(RundownForm, ExportWritesTextOrCsvByTheChosenFilter)
{
    TempAppFolder folder;
    TPlaylistRundown fixture({ "a", "b" });
    fixture.Playlist.ByID("b")->GetField("text")->SetValue("Say \"hi\"");
    struct TCase {
        const char* File;
        const char* Filter;
        QByteArray Expected;
    };
    const TCase cases[] = {
        { "out.txt", "Text List (*.txt)", "@a, Name a\r\nPost a\r\n\r\n@b, Name b\r\nSay \"hi\"\r\n\r\n" },
        { "out.csv", "CSV (Comma delimited) (*.csv)",
            "Screen Name,Name,Text,Location\r\n@a,Name a,Post a,Town a\r\n"
            "@b,Name b,\"Say \"\"hi\"\"\",Town b\r\n" },
    };
    for (const TCase& c : cases) {
        QStringList filters;
        WhenModal<QFileDialog>([&](QFileDialog* Dialog) {
            filters = Dialog->nameFilters();
            EXPECT_EQ(Dialog->selectedNameFilter(), "Text List (*.txt)");
            Dialog->selectNameFilter(QString::fromLatin1(c.Filter));
            // Typed as the operator would: selectFile depends on the folder model being loaded.
            Dialog->setDirectory(folder.Path());
            Dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromLatin1(c.File));
            static_cast<QDialog*>(Dialog)->accept();
        });
        Action(fixture.Rundown, "actionExport")->trigger();
        EXPECT_EQ(filters, QStringList({ "Text List (*.txt)", "CSV (Comma delimited) (*.csv)" }));
        EXPECT_EQ(folder.ReadFile(QString::fromLatin1(c.File)), c.Expected) << c.File;
    }
}

TEST_F(RundownForm, EditTextChangesTheFocusedItemsText)
{
    TPlaylistRundown fixture({ "a", "b" });
    SelectRows(fixture.Rundown, { 1 });
    QString title;
    WhenModal<TfrmEditText>([&](TfrmEditText* Dialog) {
        title = Dialog->windowTitle();
        EXPECT_EQ(Dialog->Memo()->toPlainText(), "Post b");
        Dialog->Memo()->setPlainText("  first line\nsecond line  ");
        Dialog->OKButton()->click();
    });
    Action(fixture.Rundown, "actionEditText")->trigger();
    EXPECT_EQ(title, "Edit Text");
    EXPECT_EQ(fixture.Playlist.ByID("b")->GetFieldValue("text"), "first linesecond line");
    // Cancel keeps the text.
    WhenModal<TfrmEditText>([](TfrmEditText* Dialog) {
        Dialog->Memo()->setPlainText("other");
        Dialog->reject();
    });
    Action(fixture.Rundown, "actionEditText")->trigger();
    EXPECT_EQ(fixture.Playlist.ByID("b")->GetFieldValue("text"), "first linesecond line");
}

// Enter is a new line and Ctrl+Enter takes OK (never on a blank text); the line under the memo counts
// what is left of the 200 characters and says when a paste was cut, which keeps the text after it.
TEST_F(EditTextDialog, CountsWhatIsLeftSaysWhenAPasteIsCutAndCtrlEnterTakesOK)
{
    TfrmEditText dialog;
    QPlainTextEdit* memo = dialog.Memo();
    const auto left = [&] { return dialog.CountLabel()->text(); };
    memo->setPlainText("   ");
    EXPECT_FALSE(dialog.OKButton()->isEnabled());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible()) << "a blank text is not taken";

    memo->setPlainText("Hello");
    EXPECT_EQ(left(), "195 characters left");
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "world");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(memo->toPlainText(), "Hello\nworld");
    EXPECT_EQ(left(), "189 characters left");

    QApplication::clipboard()->setText(QString(300, 'x'));
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(5);
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), "Hello" + QString(189, 'x') + "\nworld");
    EXPECT_EQ(left(), "0 characters left: the text was cut to 200 characters");
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(left(), "1 character left");

    QTest::keyClick(memo, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), "Hello" + QString(188, 'x') + "world");

    // A text set whole keeps its beginning.
    memo->setPlainText(QString(250, 'y'));
    EXPECT_EQ(memo->toPlainText(), QString(200, 'y'));
}

TEST_F(RundownForm, FontSizeRowColourAndColour)
{
    TPlaylistRundown fixture({ "a" });
    TPlaylist& playlist = fixture.Playlist;
    TfrmRundown& rundown = fixture.Rundown;
    playlist.Config().FontSize = 19;
    Action(rundown, "actionLargerFont")->trigger();
    Action(rundown, "actionLargerFont")->trigger();
    EXPECT_EQ(playlist.Config().FontSize, 20);
    EXPECT_EQ(rundown.Delegate()->RowHeight(), QFontInfo(rundown.List()->font()).pixelSize() + 12);
    EXPECT_EQ(rundown.List()->font().pointSize(), 20);
    playlist.Config().FontSize = 8;
    Action(rundown, "actionSmallerFont")->trigger();
    Action(rundown, "actionSmallerFont")->trigger();
    EXPECT_EQ(playlist.Config().FontSize, 7);
    EXPECT_EQ(rundown.List()->font().pointSize(), 7);

    Action(rundown, "actionRowColor3")->trigger();
    EXPECT_EQ(playlist.Config().RowColor, 3);
    EXPECT_EQ(rundown.Delegate()->EvenRowColor(), ShiftLightness(QColor(0xB9, 0xDC, 0xFF), 6));
    EXPECT_EQ(rundown.Delegate()->OddRowColor(), ShiftLightness(QColor(0xB9, 0xDC, 0xFF), -6));

    rundown.SetColor(0x00102030);
    EXPECT_EQ(rundown.Color(), 0x00102030u);
    EXPECT_EQ(rundown.List()->palette().color(QPalette::Base), QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(
        rundown.PreviewForm()->pnlPreview()->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(
        Find<QDockWidget>(rundown, "dpSetup")->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
}

TEST_F(RundownForm, AutoplayLabelFollowsTheSource)
{
    TPlaylistRundown fixture({ "a" });
    fixture.Rundown.show();
    auto* label = Find<QLabel>(fixture.Rundown, "lblAutoplayEnabled");
    EXPECT_FALSE(label->isVisible());
    Find<QPushButton>(fixture.Rundown, "btnAutoPlay")->click();
    EXPECT_TRUE(fixture.Playlist.AutoPlay());
    EXPECT_TRUE(WaitUntil([&] { return label->isVisible(); }));
    fixture.Playlist.SetAutoPlay(false);
    EXPECT_TRUE(WaitUntil([&] { return !label->isVisible(); }));
}

TEST_F(RundownForm, DestroyedRundownLeavesTheSourceAlone)
{
    TPlaylist playlist(nullptr);
    playlist.Add(MakeItem("a"));
    {
        TfrmRundown rundown;
        rundown.SetDataSource(&playlist);
        EXPECT_EQ(playlist.Form(), &rundown);
        EXPECT_EQ(playlist.ByID("a")->Node(), rundown.Model());
    }
    EXPECT_EQ(playlist.Form(), nullptr);
    EXPECT_EQ(playlist.ByID("a")->Node(), nullptr);
    // No link is left behind: events reach nobody.
    playlist.Add(MakeItem("b"));
    playlist.ASyncEvent(evRefreshView, nullptr);
    SpinFor(50);
    EXPECT_EQ(playlist.ByID("b")->Node(), nullptr);
}
