#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TCryptStream.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The main window over a host whose folder already holds one data source and one playlist.
struct TMainWindowFixture : ::testing::Test {
    gvtest::THostFolder Folder;
    std::unique_ptr<TfrmDataSources> DataSources;
    std::unique_ptr<TfrmPlaylists> Playlists;
    std::unique_ptr<TfrmMain> Main;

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

        Main = std::make_unique<TfrmMain>();
        DataSources = std::make_unique<TfrmDataSources>(Folder.Host->DataSourceManager());
        Playlists = std::make_unique<TfrmPlaylists>(Folder.Host->PlaylistManager());
        Main->Init(DataSources.get(), Playlists.get());
        Main->show();
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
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
    // The set-up's own changes are written in the background; on a slow run that write would
    // land while the question is up.
    ASSERT_TRUE(gvtest::WaitUntil([&] {
        return !Folder.Host->DataSourceManager()->Saver().Pending()
            && !Folder.Host->PlaylistManager()->Saver().Pending();
    }));
    QFile::remove(Folder.Home.FilePath("Sources.xml"));
    QFile::remove(Folder.Home.FilePath("Playlists.xml"));
    QStringList asked;
    bool answer = false;
    const gvtest::TQuestionAnswerer answerer([&](const QString& Text) {
        asked << Text;
        return answer;
    });
    QCloseEvent close;
    QCoreApplication::sendEvent(Main.get(), &close);
    EXPECT_FALSE(close.isAccepted()) << "the close box never closes the window directly";
    EXPECT_EQ(asked, QStringList { "Are you sure you want to exit" });
    EXPECT_FALSE(Folder.Home.Exists("Sources.xml"));
    EXPECT_FALSE(Folder.Home.Exists("Playlists.xml"));
    EXPECT_FALSE(Folder.Home.Exists("data"));

    answer = true;
    EXPECT_TRUE(Main->AskExit());
    EXPECT_TRUE(Folder.Home.ReadFile("Sources.xml").contains("<name>Match wall</name>"));
    EXPECT_TRUE(Folder.Home.ReadFile("Playlists.xml").contains("<name>Evening</name>"));
    EXPECT_TRUE(Folder.Home.ReadFile("data/Docking.add").contains("<settings version=\"1\""));
    QByteArray layout = Folder.Home.ReadFile("data/Docking.dly");
    ASSERT_FALSE(layout.isEmpty());
    TCryptStream::Scramble(layout.data(), layout.size());
    EXPECT_EQ(layout, Main->saveState()) << "the layout file is the scrambled dock state";
    EXPECT_TRUE(
        QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).contains("Main/geometry"));
    // The exit request stops every event loop that starts after it until the application's own
    // loop has run; that loop takes it here, as in the program, so later questions can be shown.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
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
    } counter { &resets };
    Folder.Host->EventLinks()->Add(TEventLink::Of<&TResetCounter::OnEvent>(&counter));

    Main->ResetLayout();
    EXPECT_FALSE(sourcePanel->isFloating());
    EXPECT_EQ(Main->dockWidgetArea(sourcePanel), Qt::RightDockWidgetArea);
    EXPECT_EQ(Main->dockWidgetArea(playlistPanel), Qt::RightDockWidgetArea);
    EXPECT_TRUE(Main->tabifiedDockWidgets(sourcePanel).contains(playlistPanel));
    EXPECT_EQ(resets, 1);
    Folder.Host->EventLinks()->Remove(TEventLink::Of<&TResetCounter::OnEvent>(&counter));
}

namespace {

// The in-place editor the list shows, or nullptr.
QLineEdit* VisibleEditor(QTreeView* List)
{
    for (QLineEdit* editor : List->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

// Activates Widget's window and gives Widget the keyboard focus.
void FocusOn(QWidget* Widget)
{
    Widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Widget));
    Widget->setFocus();
}

} // namespace

// The keys are pressed in the list as the main window shows it, not in the hidden panel form.
TEST_F(TMainWindowFixture, DelAndF2WorkInTheDockedListPanels)
{
    struct TCase {
        TfrmListPanel* Panel;
        QDockWidget* Dock;
        std::function<int()> Count;
        std::function<QString()> FirstName;
        QString File;
    };
    const QList<TCase> cases = {
        { DataSources.get(), Main->DockPanelDataSources(),
            [this] { return Folder.Host->DataSourceManager()->Count(); },
            [this] { return Folder.Host->DataSourceManager()->Item(0)->Name(); }, "Sources.xml" },
        { Playlists.get(), Main->DockPanelPlaylists(),
            [this] { return Folder.Host->PlaylistManager()->Count(); },
            [this] { return Folder.Host->PlaylistManager()->Item(0)->Name(); }, "Playlists.xml" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        QTreeView* list = c.Panel->List();
        ASSERT_TRUE(c.Dock->isAncestorOf(list)) << "the list lives in the main window's dock";
        ASSERT_TRUE(gvtest::WaitUntil([&] { return list->model()->rowCount() == 1; }));
        // The operator clicks the "#" cell: F2 still renames, whichever cell is current.
        FocusOn(list);
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_EQ(c.Panel->SelectedRow(), 0);

        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit* editor = VisibleEditor(list);
        ASSERT_NE(editor, nullptr) << "F2 starts renaming";
        // Del while renaming edits the text, it does not delete the row.
        editor->setText("Late showX");
        editor->end(false);
        QTest::keyClick(editor, Qt::Key_Backspace);
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Delete);
        EXPECT_EQ(editor->text(), "ate show");
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return c.FirstName() == "ate show"; }));
        EXPECT_EQ(c.Count(), 1);

        // Del asks first; No keeps the row, Yes deletes it and writes the file.
        FocusOn(list);
        gvtest::WhenModal<QMessageBox>([](QMessageBox* Box) { Box->button(QMessageBox::No)->click(); });
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(c.Count(), 1);
        // The window system gives the focus back once the question is gone.
        FocusOn(list);
        QString question;
        gvtest::WhenModal<QMessageBox>([&](QMessageBox* Box) {
            question = Box->text();
            EXPECT_TRUE(Main->isAncestorOf(Box->parentWidget()) || Box->parentWidget() == Main.get())
                << "the question sits over the main window";
            Box->button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_TRUE(question.startsWith("Are you sure you want to delete this")) << question.toStdString();
        EXPECT_EQ(c.Count(), 0);
        // The file is written in the background, after the rename's write that may still run.
        EXPECT_TRUE(gvtest::WaitUntil([&] { return !Folder.Home.ReadFile(c.File).contains("ate show"); }));
    }
}

TEST_F(TMainWindowFixture, ListPanelToolbarsShowTheCaptionsWhole)
{
    const auto captions = [](QDockWidget* Panel) {
        QStringList texts;
        for (QToolButton* button : Panel->findChildren<QToolButton*>())
            if (button->isVisible() && button->defaultAction())
                texts << button->text();
        return texts;
    };
    EXPECT_EQ(captions(Main->DockPanelDataSources()),
        (QStringList { "Add...", "Edit...", "Filters...", "Delete..." }));
    EXPECT_EQ(captions(Main->DockPanelPlaylists()), (QStringList { "Add...", "Delete..." }));
}

// Closing a list panel only hides it: the View menu and the layout reset bring it back.
TEST_F(TMainWindowFixture, ClosedListPanelsComeBackFromTheViewMenuAndTheLayoutReset)
{
    QMenu* view = nullptr;
    for (QAction* menu : Main->menuBar()->actions())
        if (menu->text() == "&View")
            view = menu->menu();
    ASSERT_NE(view, nullptr);
    QDockWidget* sources = Main->DockPanelDataSources();
    QDockWidget* playlists = Main->DockPanelPlaylists();
    for (QDockWidget* panel : { sources, playlists }) {
        SCOPED_TRACE(panel->windowTitle().toStdString());
        QAction* entry = nullptr;
        for (QAction* action : view->actions())
            if (action->text() == panel->windowTitle())
                entry = action;
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isCheckable());
        EXPECT_TRUE(entry->isChecked());
        panel->close();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(entry->isChecked());
        entry->trigger();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(entry->isChecked());
    }

    Main->tabifyDockWidget(sources, playlists);
    sources->close();
    Main->ResetLayout();
    EXPECT_TRUE(sources->isVisible());
    EXPECT_TRUE(playlists->isVisible());
    EXPECT_EQ(Main->dockWidgetArea(sources), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Main->dockWidgetArea(playlists), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(Main->tabifiedDockWidgets(sources).isEmpty());
    EXPECT_TRUE(gvtest::WaitUntil([&] { return sources->geometry().bottom() < playlists->geometry().top(); }))
        << "\"Data Sources\" above \"Playlists\"";
}

namespace {

// The hint window on screen, or nullptr.
QLabel* ShownHint()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            return static_cast<QLabel*>(window);
    return nullptr;
}

// Asks Widget for its hint at At, as resting the mouse there does.
void Hover(QWidget* Widget, QPoint At)
{
    QHelpEvent help(QEvent::ToolTip, At, Widget->mapToGlobal(At));
    QCoreApplication::sendEvent(Widget, &help);
}

} // namespace

TEST_F(TMainWindowFixture, HintsOfOneSpaceAreHiddenOthersWrapWithin600PixelsAndStay30Seconds)
{
    QLabel field("Query");
    field.resize(200, 30);
    field.show();
    FocusOn(&field);
    field.setToolTip(" ");
    Hover(&field, { 5, 5 });
    gvtest::SpinFor(500);
    EXPECT_EQ(ShownHint(), nullptr) << "a single space is no hint";

    // Wider than 600 pixels but narrower than the screen, and short enough that Qt on its own
    // would hide it after 10 s.
    const QFontMetrics metrics(QToolTip::font());
    QString text;
    while (metrics.horizontalAdvance(text) < 700)
        text += QStringLiteral("MWMW%1 ").arg(text.size());
    ASSERT_LT(text.size(), 100);
    ASSERT_LT(metrics.horizontalAdvance(text), field.screen()->geometry().width() - 50);
    field.setToolTip(text);
    Hover(&field, { 5, 5 });
    QLabel* hint = nullptr;
    ASSERT_TRUE(gvtest::WaitUntil([&] { return (hint = ShownHint()) != nullptr; }));
    EXPECT_LE(hint->width(), 600);
    EXPECT_GT(hint->text().count('\n'), 0) << "a long hint wraps onto more lines";
    EXPECT_EQ(hint->text().simplified(), text.simplified()) << "every word is shown";
    gvtest::SpinFor(11000);
    EXPECT_EQ(ShownHint(), hint) << "the hint stays up";

    // A list cell's hint follows the same rules and shows a post's text as it is, not as markup.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "<b>Cheers</b> from the stands", Qt::ToolTipRole);
    QTreeView list;
    list.setModel(&model);
    list.show();
    FocusOn(&list);
    Hover(list.viewport(), list.visualRect(model.index(0, 0)).center());
    ASSERT_TRUE(gvtest::WaitUntil([&] { return ShownHint() && ShownHint()->text().contains("Cheers"); }));
    EXPECT_TRUE(ShownHint()->text().contains("&lt;b&gt;Cheers&lt;/b&gt;"))
        << ShownHint()->text().toStdString();
}
