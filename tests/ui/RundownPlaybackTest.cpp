#include "content/gsEvents.h"
#include "engine/TfrmPreview.h"
#include "tests/ui/RundownTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace gvtest;

namespace {

QAction* Action(const TfrmRundown& Rundown, const char* Name)
{
    return Rundown.findChild<QAction*>(QLatin1String(Name));
}

} // namespace

class RundownPlayback : public RundownHostFixture {
protected:
    void Show(TfrmRundown& Rundown, TPlaylist* Playlist)
    {
        Rundown.SetDataSource(Playlist);
        Rundown.resize(1500, 900);
        Rundown.show();
        ASSERT_TRUE(WaitUntil([&] { return Rundown.List()->isVisible(); }));
    }
};

TEST_F(RundownPlayback, PlayWithASelectionPlaysItAndSelectsTheNewNextItem)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c", "d" });
    TfrmRundown rundown;
    Show(rundown, playlist);
    playlist->ByID("a")->SetFloated(true);
    SelectRows(rundown, { 3 });
    Action(rundown, "actionPlay")->trigger();
    EXPECT_EQ(playlist->ByID("d")->Status(), csOnAir);
    EXPECT_EQ(playlist->ByID("d")->PlayCount(), 1);
    // "d" was last: the next item wraps to the front and skips the floated "a".
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("b"));
    EXPECT_EQ(SelectedRows(rundown), QList<int>({ 1 }));
    EXPECT_EQ(rundown.List()->currentIndex().row(), 1);
}

TEST_F(RundownPlayback, PlayWithoutASelectionPlaysTheNextItem)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c" });
    TfrmRundown rundown;
    Show(rundown, playlist);
    playlist->SetNextItem(playlist->ByID("b"));
    rundown.List()->selectionModel()->clear();
    Action(rundown, "actionPlay")->trigger();
    EXPECT_EQ(playlist->ByID("b")->Status(), csOnAir);
    EXPECT_EQ(playlist->ByID("a")->PlayCount(), 0);
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("c"));
    EXPECT_EQ(SelectedRows(rundown), QList<int>({ 2 }));
    // The row's state reads as the operator sees it.
    EXPECT_EQ(rundown.Model()->data(rundown.Model()->index(1, TRundownModel::colState)).toString(), "On Air");
    EXPECT_EQ(rundown.Model()->data(rundown.Model()->index(2, TRundownModel::colState)).toString(), "Cued");
    EXPECT_EQ(
        rundown.Model()->data(rundown.Model()->index(1, TRundownModel::colLastPlayed)).toString(), "< 5s");

    // Animate Out takes it off and switches autoplay off.
    playlist->SetAutoPlay(true);
    Action(rundown, "actionAnimateOut")->trigger();
    EXPECT_FALSE(playlist->AutoPlay());
    EXPECT_EQ(playlist->ByID("b")->Status(), csIdle);
}

TEST_F(RundownPlayback, AdvanceCuesAndSelectsTheFollowingItem)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c" });
    TfrmRundown rundown;
    Show(rundown, playlist);
    Action(rundown, "actionAdvance")->trigger();
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("b"));
    EXPECT_EQ(SelectedRows(rundown), QList<int>({ 1 }));
    Action(rundown, "actionAdvance")->trigger();
    Action(rundown, "actionAdvance")->trigger(); // at the end: stays
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("c"));
    EXPECT_EQ(SelectedRows(rundown), QList<int>({ 2 }));
    EXPECT_EQ(playlist->ByID("a")->PlayCount() + playlist->ByID("b")->PlayCount(), 0);
}

TEST_F(RundownPlayback, DoubleClickPlaysOnlyWithPlaybackControlsOn)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c" });
    TfrmRundown rundown;
    Show(rundown, playlist);
    const auto doubleClick = [&](int Row) {
        const QRect rect = rundown.List()->visualRect(rundown.Model()->index(Row, TRundownModel::colTweet));
        QTest::mouseClick(rundown.List()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(rundown.List()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    doubleClick(1);
    EXPECT_EQ(playlist->ByID("b")->PlayCount(), 0);
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("a"));

    Action(rundown, "actionPlaybackControls")->trigger();
    doubleClick(1);
    EXPECT_EQ(playlist->ByID("b")->PlayCount(), 1);
    EXPECT_EQ(playlist->ByID("b")->Status(), csOnAir);
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("c"));
    // Double-click leaves the selection where it was.
    EXPECT_EQ(SelectedRows(rundown), QList<int>({ 1 }));

    // With autoplay on it only cues the row.
    playlist->SetAutoPlay(true);
    doubleClick(0);
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("a"));
    EXPECT_EQ(playlist->ByID("a")->PlayCount(), 0);
    playlist->SetAutoPlay(false);
}

TEST_F(RundownPlayback, SceneComboAndGroupScenes)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a" });
    playlist->Config().PlaybackEnabled = true;
    TfrmRundown rundown;
    Show(rundown, playlist);
    auto* scenes = rundown.findChild<QComboBox*>("cbScene");
    ASSERT_EQ(scenes->count(), Host->PlaybackManager()->SceneList()->Count());
    for (int i = 0; i < scenes->count(); ++i)
        EXPECT_EQ(scenes->itemText(i), Host->PlaybackManager()->SceneList()->Scenes(i)->SceneName());
    auto* preview = rundown.findChild<QDockWidget*>("dpPreview");
    auto* autoPlay = rundown.findChild<QPushButton*>("btnAutoPlay");
    EXPECT_FALSE(preview->isHidden());
    EXPECT_TRUE(autoPlay->isEnabled());

    scenes->setCurrentIndex(Crawl);
    EXPECT_EQ(playlist->Style(), Crawl);
    EXPECT_TRUE(preview->isHidden());
    EXPECT_FALSE(autoPlay->isEnabled());
    EXPECT_FALSE(rundown.findChild<QDoubleSpinBox*>("spinAutoPlayTime")->isEnabled());
    EXPECT_FALSE(rundown.findChild<QLabel*>("lblTimeBetween")->isEnabled());
    EXPECT_FALSE(rundown.findChild<QLabel*>("lblTimeSeconds")->isEnabled());

    scenes->setCurrentIndex(FullScreen);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_TRUE(autoPlay->isEnabled());
}

TEST_F(RundownPlayback, PreviewShowsTheSelectedItem)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b" });
    playlist->Config().PlaybackEnabled = true;
    TfrmRundown rundown;
    Show(rundown, playlist);
    SelectRows(rundown, { 1 });
    ASSERT_TRUE(WaitUntil([&] { return !rundown.PreviewForm()->Picture().isNull(); }));
    EXPECT_EQ(rundown.PreviewForm()->Picture().width(), rundown.PreviewForm()->PaintBox()->width());
}

TEST_F(RundownPlayback, AddToPlaylistCopiesWithNewIds)
{
    TPlaylist* source = MakePlaylist("Source", LowerThird, { "a", "b", "c" });
    TPlaylist* target = MakePlaylist("Target", LowerThird, { "t" });
    MakePlaylist("Other", LowerThird, {});
    TfrmRundown rundown;
    Show(rundown, source);
    SelectRows(rundown, { 2, 0 });
    rundown.ItemMenu()->popup(QPoint(10, 10));
    QMenu* add = rundown.findChild<QMenu*>("miAddToPlaylist");
    ASSERT_NE(add, nullptr);
    QStringList names;
    for (QAction* action : add->actions())
        names << action->text();
    // Every playlist but the one shown.
    EXPECT_EQ(names, QStringList({ "Target", "Other" }));
    add->actions().first()->trigger();
    rundown.ItemMenu()->hide();
    ASSERT_EQ(target->Count(), 3);
    EXPECT_EQ(target->ByIndex(1)->GetFieldValue("text"), "Post a");
    EXPECT_EQ(target->ByIndex(2)->GetFieldValue("text"), "Post c");
    EXPECT_NE(target->ByIndex(1)->ID(), "a");
    EXPECT_NE(target->ByIndex(1)->ID(), target->ByIndex(2)->ID());
    EXPECT_EQ(target->ByIndex(1)->CachedAvatarStatus() == cisNone, false); // images were requested
    EXPECT_EQ(source->Count(), 3);
}

TEST_F(RundownPlayback, ManagerDeletingTheSourceDetachesTheRundown)
{
    TPlaylist* playlist = MakePlaylist("Gone", LowerThird, { "a", "b" });
    auto rundown = std::make_unique<TfrmRundown>();
    rundown->SetDataSource(playlist);
    Host->PlaylistManager()->Delete(playlist);
    EXPECT_EQ(rundown->DataSource(), nullptr);
    EXPECT_EQ(rundown->Model()->rowCount(), 0);
    // Destroyed after its source: nothing of the source is touched.
    rundown.reset();

    // The host's reset request rearranges the panels.
    TPlaylist* other = MakePlaylist("Other", LowerThird, { "a" });
    TfrmRundown second;
    second.SetDataSource(other);
    auto* preview = second.findChild<QDockWidget*>("dpPreview");
    preview->setFloating(true);
    Host->EventLinks()->Notify(evResetDocking, nullptr);
    EXPECT_FALSE(preview->isFloating());
}

TEST_F(RundownPlayback, RemovingThePreviewedItemRestartsThePreview)
{
    TPlaylist* playlist = MakePlaylist("Show", LowerThird, { "a", "b", "c", "d" });
    playlist->Config().PlaybackEnabled = true;
    TfrmRundown rundown;
    Show(rundown, playlist);
    TfrmPreview* preview = rundown.PreviewForm();
    const auto previewOf = [&](const char* ID) {
        const QWidget* box = preview->PaintBox();
        return Host->PlaybackManager()->GetPreview(
            { playlist->ByID(ID) }, playlist->Scene(), box->width(), box->height());
    };

    // The focused row is deleted with another row still selected: that one is shown.
    SelectRows(rundown, { 1, 2 });
    ASSERT_TRUE(WaitUntil([&] { return preview->Picture() == previewOf("b"); }));
    playlist->Remove(playlist->ByID("b"));
    EXPECT_TRUE(WaitUntil([&] { return preview->Picture() == previewOf("c"); }));

    // The operator deletes the only selected row: nothing is left to show, and not the deleted item.
    SelectRows(rundown, { 1 });
    ASSERT_TRUE(
        WaitUntil([&] { return !preview->Picture().isNull() && preview->Picture() == previewOf("c"); }));
    const auto answer = Answer(QMessageBox::Yes);
    Action(rundown, "actionDelete")->trigger();
    ASSERT_EQ(playlist->ByID("c"), nullptr);
    EXPECT_TRUE(preview->Picture().isNull());
    gvtest::SpinFor(400); // past the preview timer
    EXPECT_TRUE(preview->Picture().isNull());

    // With autoplay on the preview shows the next item; it goes without the focus ever moving.
    playlist->Config().AutoPlayTime = 600;
    playlist->SetNextItem(playlist->ByID("d"));
    playlist->SetAutoPlay(true);
    ASSERT_TRUE(
        WaitUntil([&] { return !preview->Picture().isNull() && preview->Picture() == previewOf("d"); }));
    playlist->Remove(playlist->ByID("d"));
    EXPECT_TRUE(preview->Picture().isNull());
    playlist->SetAutoPlay(false);
}
