// Files that cannot be written are shown in the main window while it lasts, and the exit asks
// before it leaves lists unsaved.
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TSaveStatus.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TSaveWarningBar.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Holds a main window over a host in its own folder. Folder is declared first and so destroyed
// last, after the forms that use its managers. Bar belongs to Main and is valid only as long as
// Main lives.
struct TSaveWarningFixture : ::testing::Test {
    gvtest::THostFolder Folder;
    std::unique_ptr<TfrmDataSources> DataSources;
    std::unique_ptr<TfrmPlaylists> Playlists;
    std::unique_ptr<TfrmMain> Main;
    TSaveWarningBar* Bar = nullptr;

    void SetUp() override
    {
        // Window states are kept outside the test folder, so a layout left by an earlier run would
        // otherwise shape this window.
        QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
        Main = std::make_unique<TfrmMain>();
        DataSources = std::make_unique<TfrmDataSources>(Folder.Host->DataSourceManager());
        Playlists = std::make_unique<TfrmPlaylists>(Folder.Host->PlaylistManager());
        Main->Init(DataSources.get(), Playlists.get());
        Main->show();
        Bar = Main->findChild<TSaveWarningBar*>();
    }
    // Main goes first because Init gave it plain pointers to the other two forms.
    void TearDown() override
    {
        Main.reset();
        DataSources.reset();
        Playlists.reset();
    }
    // Playlists.xml becomes a folder, which no save can replace.
    void BlockPlaylistsFile()
    {
        // mkpath() cannot make a folder where a file of that name exists. The result of remove()
        // is not checked, since there may be no file yet.
        QFile::remove(TPlaylistManager::FileName());
        ASSERT_TRUE(QDir().mkpath(TPlaylistManager::FileName()));
    }
    // Adding a list is enough to bring about a save: the tests only wait for its outcome and never
    // call one themselves after this.
    void AddPlaylist(const QString& Name)
    {
        auto* playlist = new TPlaylist(Folder.Host->PlaylistManager());
        playlist->SetName(Name);
        Folder.Host->PlaylistManager()->Add(playlist);
    }
};

} // namespace

TEST_F(TSaveWarningFixture, TheBarShowsAFailingListUntilASaveSucceeds)
{
    ASSERT_NE(Bar, nullptr);
    EXPECT_FALSE(Bar->isVisible());
    // One good save comes first, so that the warning has a "Last saved" time to report later.
    ASSERT_TRUE(Folder.Host->PlaylistManager()->SavePlaylists());
    BlockPlaylistsFile();

    AddPlaylist(QStringLiteral("Evening"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return Bar->isVisible(); }));
    const QString path = QDir::toNativeSeparators(TPlaylistManager::FileName());
    EXPECT_TRUE(Bar->Text().startsWith(QStringLiteral("Cannot save %1: ").arg(path)))
        << Bar->Text().toStdString();
    EXPECT_TRUE(Bar->Text().contains(QStringLiteral("Last saved "))) << Bar->Text().toStdString();
    EXPECT_EQ(Main->toolBarArea(Bar), Qt::TopToolBarArea);
    // A restored window layout does not hide it.
    Bar->hide();
    EXPECT_TRUE(Bar->isVisible());

    // The folder is empty, so rmdir() succeeds. The playlist added next brings about the save that
    // clears the bar.
    ASSERT_TRUE(QDir().rmdir(TPlaylistManager::FileName()));
    AddPlaylist(QStringLiteral("Late"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !Bar->isVisible(); }));
    EXPECT_TRUE(Bar->Text().isEmpty());
    EXPECT_TRUE(Folder.Home.ReadFile(QStringLiteral("Playlists.xml")).contains("<name>Late</name>"));
}

TEST_F(TSaveWarningFixture, TheExitAsksWhetherToQuitWithoutTheLists)
{
    QStringList asked;
    QList<bool> answers;
    // Replies are taken from the front of the queue, and an empty queue answers No. The handler
    // refers to both lists, so they must be declared before the answerer.
    const gvtest::TQuestionAnswerer answerer([&](const QString& Text) {
        asked << Text;
        return answers.isEmpty() ? false : answers.takeFirst();
    });
    // A confirmed exit asks the application to end, which would end the next question box's own
    // loop at once; the application's loop takes the request here, as it does in the program.
    const auto takeExitRequest = [] {
        // The zero timer fires as soon as exec() runs and ends that loop, so the helper returns by
        // itself.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    };
    BlockPlaylistsFile();
    // Yes to leaving, then No to leaving without the lists: the second reply decides the result.
    answers = { true, false };
    EXPECT_FALSE(Main->AskExit()) << "No keeps the program running";
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], "Are you sure you want to exit");
    EXPECT_TRUE(asked[1].startsWith("The lists could not be saved:")) << asked[1].toStdString();
    EXPECT_TRUE(asked[1].contains(QDir::toNativeSeparators(TPlaylistManager::FileName())));
    EXPECT_FALSE(asked[1].contains("Sources.xml")) << "that one was saved";
    EXPECT_TRUE(Bar->isVisible());

    asked.clear();
    answers = { true, true };
    EXPECT_TRUE(Main->AskExit()) << "Yes quits all the same";
    EXPECT_EQ(asked.size(), 2);
    takeExitRequest();

    // Saving works again, so the first question is the only one. A second would find the queue
    // empty, get No and make AskExit() fail.
    ASSERT_TRUE(QDir().rmdir(TPlaylistManager::FileName()));
    asked.clear();
    answers = { true };
    EXPECT_TRUE(Main->AskExit());
    EXPECT_EQ(asked.size(), 1) << "saved lists need no second question";
    takeExitRequest();
}

TEST_F(TSaveWarningFixture, AFolderThatCannotBeWrittenIsShownTheSameWay)
{
    // A file where the folder should be stops every write into it, also for root.
    ASSERT_TRUE(Folder.Home.WriteFile(QStringLiteral("logs"), "not a folder"));
    TSaveStatus* status = Folder.Host->SaveStatus();
    // A writable folder passes first and leaves no warning. The path below it runs through the
    // plain file "logs" and fails, and the bar is expected at once, without waiting.
    EXPECT_TRUE(status->CheckFolder(Folder.Home.Path()));
    EXPECT_FALSE(status->CheckFolder(Folder.Home.FilePath(QStringLiteral("logs/"))));
    ASSERT_TRUE(Bar->isVisible());
    EXPECT_TRUE(Bar->Text().startsWith(
        QStringLiteral("Cannot write to the folder %1: ")
            .arg(QDir::toNativeSeparators(Folder.Home.FilePath(QStringLiteral("logs/"))))))
        << Bar->Text().toStdString();
}
