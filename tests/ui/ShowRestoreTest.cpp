// Exit and restart bring the show back: the rundown panels where the operator left them, each
// rundown's playback controls and cued item, and the engine's output window.
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "feeds/TFeedSource.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/RundownTestSupport.h"
#include "tests/ui/ShowRun.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTest>

using namespace gvtest;

namespace {

// The output window is looked up by object name among the top-level widgets. A hidden one does not
// count, so null means that no output is on screen.
QWidget* OutputWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("gvOutputWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

// The captions of the tab bar that shows Panel, in tab order, and the current one.
QPair<QStringList, QString> TabsOf(const QMainWindow& Main, const QDockWidget* Panel)
{
    // QMainWindow makes the tab bars for tabbed docks itself and offers no access to them by
    // panel, so the bar is recognised by the panel's caption. Captions must therefore be distinct.
    // A panel that is not tabbed gives an empty pair.
    for (QTabBar* bar : Main.findChildren<QTabBar*>()) {
        QStringList captions;
        for (int i = 0; i < bar->count(); ++i)
            captions << bar->tabText(i);
        if (captions.contains(Panel->windowTitle()))
            return { captions, bar->tabText(bar->currentIndex()) };
    }
    return {};
}

} // namespace

TEST(ShowRestore, ExitAndRestartRestoreTabsCueAndOutputGeometry)
{
    QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
    TempAppFolder home;
    home.UseDemoEngine();
    TestHttpServer server;
    server.Serve("/wall", FeedAnswer({ "w1", "w2", "w3" }), "application/xml");
    server.Serve("/gone", FeedAnswer({ "g1", "g2", "g3" }), "application/xml");
    const QPoint outputAt(40, 50);
    QPair<QStringList, QString> tabsAtExit;
    {
        TShowRun run;
        TLiveDataSource* wall = run.AddFeed("Wall", server.Url("/wall"));
        TLiveDataSource* gone = run.AddFeed("Gone", server.Url("/gone"));
        auto* early = new TPlaylist(run.Host->PlaylistManager());
        early->SetName("Early");
        run.Host->PlaylistManager()->Add(early);
        auto* late = new TPlaylist(run.Host->PlaylistManager());
        late->SetName("Late");
        run.Host->PlaylistManager()->Add(late);
        for (const char* id : { "e1", "e2", "e3" })
            early->Add(MakeItem(id));
        for (const char* id : { "l1", "l2" })
            late->Add(MakeItem(id));
        ASSERT_TRUE(WaitUntil([&] { return wall->Count() == 3 && gone->Count() == 3; }, 20000));

        run.Host->PlaylistManager()->ShowPlaylist(early);
        run.Host->DataSourceManager()->ShowDataSource(wall);
        run.Host->PlaylistManager()->ShowPlaylist(late);
        run.Host->DataSourceManager()->ShowDataSource(gone);
        // "Wall" moved behind "Early" and in front: not the order the panels were made in.
        QDockWidget* earlyPanel = run.Main->RundownPanel(early);
        QDockWidget* wallPanel = run.Main->RundownPanel(wall);
        run.Main->removeDockWidget(wallPanel);
        run.Main->tabifyDockWidget(earlyPanel, wallPanel);
        wallPanel->show();
        wallPanel->raise();
        run.Main->RundownPanel(late)->setFloating(true);
        run.Main->RundownPanel(gone)->close();
        QCoreApplication::processEvents();
        tabsAtExit = TabsOf(*run.Main, earlyPanel);
        ASSERT_EQ(tabsAtExit.first, QStringList({ earlyPanel->windowTitle(), wallPanel->windowTitle() }));
        run.RundownOf(early)->OnPlaybackControls();
        early->SetNextItem(early->ByID("e3"));
        wall->SetNextItem(wall->ByID("w3"));
        gone->SetNextItem(gone->ByID("g2"));
        run.Main->ShowEngineOutput();
        QWidget* output = OutputWindow();
        ASSERT_TRUE(output);
        output->resize(520, 300);
        output->move(outputAt);
        QCoreApplication::processEvents();
        run.Main->SaveEverything();
    }
    // The next start: "Wall" still serves its cued post, "Gone" no longer does.
    server.Serve("/gone", FeedAnswer({ "g1", "g3" }), "application/xml");
    TShowRun run;
    TPlaylist* early = run.Playlist("Early");
    TPlaylist* late = run.Playlist("Late");
    TLiveDataSource* wall = run.Source("Wall");
    TLiveDataSource* gone = run.Source("Gone");
    ASSERT_TRUE(early && late && wall && gone);

    QDockWidget* earlyPanel = run.Main->RundownPanel(early);
    QDockWidget* wallPanel = run.Main->RundownPanel(wall);
    ASSERT_TRUE(WaitUntil([&] { return wallPanel->isVisible(); }));
    EXPECT_TRUE(earlyPanel->isVisible());
    EXPECT_FALSE(earlyPanel->isFloating());
    EXPECT_EQ(run.Main->dockWidgetArea(earlyPanel), Qt::RightDockWidgetArea);
    EXPECT_EQ(TabsOf(*run.Main, earlyPanel), tabsAtExit);
    EXPECT_EQ(tabsAtExit.second, wallPanel->windowTitle());
    EXPECT_TRUE(run.Main->RundownPanel(late)->isVisible());
    EXPECT_TRUE(run.Main->RundownPanel(late)->isFloating());
    EXPECT_FALSE(run.Main->RundownPanel(gone)->isVisible()) << "closed at exit, closed now";

    EXPECT_TRUE(early->Config().PlaybackEnabled);
    EXPECT_TRUE(run.RundownOf(early)->findChild<QAction*>("actionPlay")->isEnabled());
    EXPECT_FALSE(late->Config().PlaybackEnabled);
    EXPECT_EQ(early->NextItem(), early->ByID("e3"));
    EXPECT_TRUE(WaitUntil([&] {
        return run.RundownOf(early)->SelectedItems() == QList<TContentItem*>({ early->ByID("e3") });
    })) << "the selection follows the restored cue";
    // A live source's posts come with its first refresh at start: the cue waits for them, and a
    // source whose cued post is gone cues as it always does.
    ASSERT_TRUE(WaitUntil([&] { return wall->Count() == 3 && gone->Count() == 2; }, 20000));
    EXPECT_EQ(wall->NextItem(), wall->ByID("w3"));
    EXPECT_EQ(gone->NextItem(), gone->ByID("g1"));

    QWidget* output = OutputWindow();
    ASSERT_TRUE(output) << "the output window was open at exit";
    EXPECT_EQ(output->size(), QSize(520, 300));
    EXPECT_EQ(output->pos(), outputAt);
}

// The first time the output window opens it leaves the desk in view: the main window where the
// screen has room, else at least the program strip and the playback controls. At the next start it
// comes back where the operator left it, behind the main window and not active.
TEST(ShowRestore, TheOutputWindowOpensClearOfTheDeskAndComesBackBehindIt)
{
    QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
    TempAppFolder home;
    home.UseDemoEngine();
    QPoint leftAt;
    QSize leftSize;
    {
        TShowRun run;
        auto* playlist = new TPlaylist(run.Host->PlaylistManager());
        playlist->SetName("Show");
        run.Host->PlaylistManager()->Add(playlist);
        playlist->Add(MakeItem("p1"));
        run.Host->PlaylistManager()->ShowPlaylist(playlist);
        run.RundownOf(playlist)->OnPlaybackControls();
        // As large as the screen allows: no room beside it.
        run.Main->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.Main.get()));
        auto* controls = run.RundownOf(playlist)->findChild<QWidget*>("pnlPlayback");
        ASSERT_TRUE(controls);
        ASSERT_TRUE(WaitUntil([&] { return controls->isVisible(); }));
        const auto onScreen
            = [](const QWidget* Widget) { return QRect(Widget->mapToGlobal(QPoint()), Widget->size()); };
        const QRect strip = onScreen(run.Main->findChild<QWidget*>("tbProgram"));
        const QRect playback = onScreen(controls);

        run.Main->ShowEngineOutput();
        QWidget* output = OutputWindow();
        ASSERT_TRUE(output);
        const QRect placed = output->frameGeometry();
        EXPECT_FALSE(placed.intersects(strip))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_FALSE(placed.intersects(playback));
        output->move(output->pos() + QPoint(5, 7));
        leftAt = output->pos();
        leftSize = output->size();
        QCoreApplication::processEvents();
        run.Main->SaveEverything();
    }
    TShowRun run;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.Main.get()));
    QWidget* output = OutputWindow();
    ASSERT_TRUE(output) << "open at exit, open now";
    EXPECT_EQ(output->pos(), leftAt);
    EXPECT_EQ(output->size(), leftSize);
    EXPECT_FALSE(output->isActiveWindow());
    EXPECT_NE(QApplication::activeWindow(), output);
}
