#include "AppFolder.h"
#include "TCryptStream.h"
#include "TDataSourceManager.h"
#include "TLiveDataSource.h"
#include "TPlaylist.h"
#include "TPlaylistManager.h"
#include "TfrmDataSources.h"
#include "TfrmMain.h"
#include "TfrmPlaylists.h"
#include "UiTestSupport.h"
#include "WaitUntil.h"
#include "gsEvents.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// The main window over a host whose folder already holds one data source and one playlist.
struct TMainWindowFixture : ::testing::Test {
    gvtest::THostFolder Folder;
    std::unique_ptr<TfrmDataSources> DataSources;
    std::unique_ptr<TfrmPlaylists> Playlists;
    std::unique_ptr<TfrmMain> Main;
    QStringList Asked;
    bool Answer = false;

    void SetUp() override
    {
        QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
        TDataSourceManager* sources = Folder.Host->DataSourceManager();
        TLiveDataSource* source = sources->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName("Match wall");
        sources->AddDataSource(source);
        sources->SaveDataSources();
        sources->Delete(source);
        auto* playlist = new TPlaylist(Folder.Host->PlaylistManager());
        playlist->SetName("Evening");
        Folder.Host->PlaylistManager()->Add(playlist);
        Folder.Host->PlaylistManager()->SavePlaylists();
        Folder.Host->PlaylistManager()->Delete(playlist);
        QFile::remove(Folder.Home.FilePath("Config.xml"));

        TfrmMain::SetQuestion([this](QWidget*, const QString& Text) {
            Asked << Text;
            return Answer;
        });
        Main = std::make_unique<TfrmMain>();
        DataSources = std::make_unique<TfrmDataSources>(Folder.Host->DataSourceManager());
        Playlists = std::make_unique<TfrmPlaylists>(Folder.Host->PlaylistManager());
        Main->Init(DataSources.get(), Playlists.get());
        Main->show();
    }
    void TearDown() override
    {
        Main.reset();
        DataSources.reset();
        Playlists.reset();
    }
};

} // namespace

TEST_F(TMainWindowFixture, LoadsEveryListIntoItsOwnHiddenRundownPanel)
{
    EXPECT_EQ(Main->windowTitle(), "Graviel Tallis - v" + VersionText() + " (64bit)");
    ASSERT_EQ(Folder.Host->DataSourceManager()->Count(), 1);
    TLiveDataSource* source = Folder.Host->DataSourceManager()->Item(0);
    QDockWidget* panel = Main->RundownPanel(source);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "RUN" + source->GUID().toString(QUuid::Id128).toUpper());
    EXPECT_EQ(panel->objectName().size(), 35);
    EXPECT_EQ(panel->windowTitle(), "Match wall");
    EXPECT_FALSE(panel->isVisible());
    ASSERT_NE(panel->widget(), nullptr);
    EXPECT_FALSE(panel->widget()->isWindow()) << "the rundown lives inside its dock panel";

    Folder.Host->DataSourceManager()->ShowDataSource(source);
    EXPECT_TRUE(panel->isVisible());

    source->SetName("Renamed wall");
    source->EventLinks()->Notify(evSourceNameChanged, source);
    EXPECT_EQ(panel->windowTitle(), "Renamed wall");

    const QString panelName = TfrmMain::RundownPanelName(source);
    Folder.Host->DataSourceManager()->Delete(source);
    EXPECT_EQ(Main->findChild<QDockWidget*>(panelName), nullptr);
}

TEST_F(TMainWindowFixture, ExitQuestionNoWritesNothingAndYesWritesEverything)
{
    QFile::remove(Folder.Home.FilePath("Sources.xml"));
    QFile::remove(Folder.Home.FilePath("Playlists.xml"));
    Answer = false;
    QCloseEvent close;
    QCoreApplication::sendEvent(Main.get(), &close);
    EXPECT_FALSE(close.isAccepted()) << "the close box never closes the window directly";
    EXPECT_EQ(Asked, QStringList{"Are you sure you want to exit"});
    EXPECT_FALSE(Folder.Home.Exists("Sources.xml"));
    EXPECT_FALSE(Folder.Home.Exists("Playlists.xml"));
    EXPECT_FALSE(Folder.Home.Exists("data"));

    Answer = true;
    EXPECT_TRUE(Main->AskExit());
    EXPECT_TRUE(Folder.Home.ReadFile("Sources.xml").contains("<name>Match wall</name>"));
    EXPECT_TRUE(Folder.Home.ReadFile("Playlists.xml").contains("<name>Evening</name>"));
    EXPECT_TRUE(Folder.Home.ReadFile("data/Docking.add").contains("<settings version=\"1\""));
    QByteArray layout = Folder.Home.ReadFile("data/Docking.dly");
    ASSERT_FALSE(layout.isEmpty());
    TCryptStream::Scramble(layout.data(), layout.size());
    EXPECT_EQ(layout, Main->saveState()) << "the layout file is the scrambled dock state";
    EXPECT_TRUE(QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).contains("Main/geometry"));
    QCoreApplication::processEvents(); // the quit request is harmless inside the test's loop
}

TEST_F(TMainWindowFixture, ResetLayoutBringsFloatingRundownsBackAsTabs)
{
    TLiveDataSource* source = Folder.Host->DataSourceManager()->Item(0);
    TPlaylist* playlist = Folder.Host->PlaylistManager()->Item(0);
    QDockWidget* sourcePanel = Main->RundownPanel(source);
    QDockWidget* playlistPanel = Main->RundownPanel(playlist);
    sourcePanel->show();
    playlistPanel->show();
    sourcePanel->setFloating(true);
    Main->addDockWidget(Qt::BottomDockWidgetArea, playlistPanel);
    int resets = 0;
    struct TResetCounter {
        int* Count;
        void OnEvent(int State, void*) { *Count += State == evResetDocking; }
    } counter{&resets};
    Folder.Host->EventLinks()->Add(TEventLink::Of<&TResetCounter::OnEvent>(&counter));

    Main->ResetLayout();
    EXPECT_FALSE(sourcePanel->isFloating());
    EXPECT_EQ(Main->dockWidgetArea(sourcePanel), Qt::RightDockWidgetArea);
    EXPECT_EQ(Main->dockWidgetArea(playlistPanel), Qt::RightDockWidgetArea);
    EXPECT_TRUE(Main->tabifiedDockWidgets(sourcePanel).contains(playlistPanel));
    EXPECT_EQ(resets, 1);
    Folder.Host->EventLinks()->Remove(TEventLink::Of<&TResetCounter::OnEvent>(&counter));
}
