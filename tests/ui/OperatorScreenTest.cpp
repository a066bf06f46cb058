// The main window tells the operator the truth during a show: one "On Air" per scene, the
// program strip, the selection that follows the cue, and each feed's health.
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "engine/TfrmPreview.h"
#include "feeds/TFeedSource.h"
#include "moderation/TModeration.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TProgramStrip.h"
#include "ui/TRundownDelegate.h"
#include "ui/TViewTheme.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace gvtest;

namespace {

QString StateText(const TfrmRundown& Rundown, const TContentItem* Item)
{
    const QModelIndex row = Rundown.Model()->IndexOf(Item);
    return Rundown.Model()->data(Rundown.Model()->index(row.row(), TRundownModel::colState)).toString();
}
} // namespace

// The real main window over the demo engine project (clock stopped: a test moves time itself).
class OperatorScreen : public RundownHostFixture {
protected:
    void SetUp() override
    {
        QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates")).clear();
        RundownHostFixture::SetUp();
        Clock = Host->EngineLink()->Engine()->QueryControl();
        Moderation = std::make_unique<TModeration>(*Host);
        Main = std::make_unique<TfrmMain>(Moderation.get());
        DataSources = std::make_unique<TfrmDataSources>(Host->DataSourceManager());
        Playlists = std::make_unique<TfrmPlaylists>(Host->PlaylistManager());
        Main->Init(DataSources.get(), Playlists.get());
        Main->resize(1600, 900);
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    }
    void TearDown() override
    {
        Main.reset();
        DataSources.reset();
        Playlists.reset();
        Moderation.reset();
        RundownHostFixture::TearDown();
    }

    TfrmRundown* RundownOf(TBaseDataSource* Source) const
    {
        return static_cast<TfrmRundown*>(Source->Form());
    }
    TPlaylist* ShownPlaylist(const QString& Name, int Style, const QStringList& Ids)
    {
        TPlaylist* playlist = MakePlaylist(Name, Style, Ids);
        Host->PlaylistManager()->ShowPlaylist(playlist);
        RundownOf(playlist)->Model()->Flush();
        return playlist;
    }
    // A live (Mass Relevance) data source in the manager, shown, holding Ids and playing into Style.
    TLiveDataSource* ShownSource(const QString& Name, int Style, const QStringList& Ids)
    {
        TLiveDataSource* source
            = Host->DataSourceManager()->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName(Name);
        Host->DataSourceManager()->AddDataSource(source);
        source->SetStyle(Style);
        for (const QString& id : Ids)
            source->Add(MakeItem(id));
        Host->DataSourceManager()->ShowDataSource(source);
        // The rundown shows appended rows in batches; a test reads them at once.
        RundownOf(source)->Model()->Flush();
        return source;
    }
    // The strip's cell of Scene once pending events are in.
    TProgramCell Cell(int Scene)
    {
        QCoreApplication::processEvents();
        Main->ProgramStrip()->Refresh();
        return Main->ProgramStrip()->Cells().value(Scene);
    }

    gvPtr<IgvEngineControl> Clock;
    std::unique_ptr<TfrmDataSources> DataSources;
    std::unique_ptr<TfrmPlaylists> Playlists;
    std::unique_ptr<TModeration> Moderation;
    std::unique_ptr<TfrmMain> Main;
};

TEST_F(OperatorScreen, OnlyTheSourceThatPlayedLastIntoASceneShowsOnAir)
{
    TPlaylist* first = ShownPlaylist("Early", LowerThird, { "a1", "a2" });
    TPlaylist* second = ShownPlaylist("Late", LowerThird, { "b1", "b2" });
    ASSERT_EQ(Main->ProgramStrip()->Cells().size(), 5);
    EXPECT_FALSE(Cell(LowerThird).OnAir);

    SelectRows(*RundownOf(first), { 0 });
    RundownOf(first)->findChild<QAction*>("actionPlay")->trigger();
    EXPECT_TRUE(WaitUntil([&] { return StateText(*RundownOf(first), first->ByID("a1")) == "On Air"; }));
    EXPECT_TRUE(Cell(LowerThird).OnAir);
    EXPECT_EQ(Cell(LowerThird).OnAirSourceName, "Early");

    SelectRows(*RundownOf(second), { 0 });
    RundownOf(second)->findChild<QAction*>("actionPlay")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return StateText(*RundownOf(first), first->ByID("a1")).isEmpty(); }));
    EXPECT_EQ(first->ByID("a1")->Status(), csIdle);
    EXPECT_TRUE(WaitUntil([&] { return StateText(*RundownOf(second), second->ByID("b1")) == "On Air"; }));
    const TProgramCell cell = Cell(LowerThird);
    EXPECT_EQ(cell.OnAirSourceName, "Late");
    EXPECT_EQ(cell.OnAirItemID, "b1");
    EXPECT_EQ(cell.OnAirAuthor, "Name b1");
    EXPECT_EQ(cell.NextItemID, "b2") << "the next item of the source on air";
    EXPECT_EQ(Main->RundownPanel(second)->windowTitle(), QString::fromUtf8("Late \u00B7 LowerThird"));

    // A click on the cell opens the rundown of what is on air there, at the item.
    Main->ProgramStrip()->OpenCell(LowerThird);
    EXPECT_EQ(RundownOf(second)->SelectedItems(), QList<TContentItem*>({ second->ByID("b1") }));

    // Out: when the engine reports the scene off air, nothing of it shows "On Air".
    RundownOf(second)->findChild<QAction*>("actionAnimateOut")->trigger();
    Clock->AdvanceFrames(200);
    EXPECT_FALSE(Cell(LowerThird).OnAir);
    EXPECT_EQ(second->ByID("b1")->Status(), csIdle);
    EXPECT_NE(StateText(*RundownOf(second), second->ByID("b1")), "On Air");
}

TEST_F(OperatorScreen, AGpiRuleThatPlaysASourceUpdatesTheStrip)
{
    TLiveDataSource* source = ShownSource("Wall", FullScreen, { "w1", "w2" });
    ShownPlaylist("Other", FullScreen, { "o1" });
    auto* rule = new TGPIItem;
    rule->SetBoard(1);
    rule->SetPin(3);
    rule->SetAction(gaAnimateOn);
    rule->SetDataSource(source->GUID());
    Host->Config()->AddGPIItem(rule);

    Clock->RaiseGPI(0, 2, true);
    ASSERT_TRUE(WaitUntil([&] { return Cell(FullScreen).OnAir; }));
    EXPECT_EQ(Cell(FullScreen).OnAirSourceName, "Wall");
    EXPECT_EQ(Cell(FullScreen).OnAirItemID, "w1");
    // The rundown's row follows the item's state when its queued status change arrives.
    EXPECT_TRUE(WaitUntil([&] { return StateText(*RundownOf(source), source->ByID("w1")) == "On Air"; }));
    Clock->RaiseGPI(0, 2, true);
    EXPECT_EQ(Cell(FullScreen).OnAirItemID, "w2");
}

TEST_F(OperatorScreen, AutoplayMovingTheCueMovesTheSelectionAndThePreview)
{
    TPlaylist* playlist = ShownPlaylist("Auto", LowerThird, { "p1", "p2", "p3", "p4" });
    playlist->Config().Order = poSequential;
    playlist->Config().AutoPlayTime = 0.5;
    TfrmRundown* rundown = RundownOf(playlist);
    SelectRows(*rundown, { 0 });
    rundown->findChild<QAction*>("actionPlay")->trigger();
    ASSERT_EQ(playlist->NextItem(), playlist->ByID("p2"));

    // The operator looks at another row; autoplay then moves the cue on.
    SelectRows(*rundown, { 3 });
    playlist->SetAutoPlay(true);
    ASSERT_TRUE(WaitUntil([&] { return playlist->ByID("p2")->Status() == csOnAir; }));
    ASSERT_TRUE(WaitUntil([&] { return playlist->NextItem() == playlist->ByID("p3"); }));
    ASSERT_TRUE(WaitUntil([&] { return SelectedRows(*rundown) == QList<int>({ 2 }); }));
    EXPECT_EQ(rundown->List()->currentIndex().row(), 2);
    ASSERT_TRUE(WaitUntil([&] { return rundown->PreviewItem() == playlist->ByID("p3"); }));
    EXPECT_EQ(StateText(*rundown, playlist->ByID("p3")), "Cued");
    EXPECT_EQ(Cell(LowerThird).NextItemID, "p3");
    EXPECT_TRUE(Cell(LowerThird).NextAutoPlay);
    EXPECT_TRUE(Main->RundownPanel(playlist)->windowTitle().endsWith(QString::fromUtf8("\u00B7 AUTO")));

    // Several selected rows are the operator's choice: they stay.
    SelectRows(*rundown, { 0, 1 });
    ASSERT_TRUE(WaitUntil([&] { return playlist->NextItem() == playlist->ByID("p4"); }));
    QTest::qWait(100);
    EXPECT_EQ(SelectedRows(*rundown), QList<int>({ 0, 1 }));
    playlist->SetAutoPlay(false);
}

// New posts that wait for a decision are counted where the operator looks: the rundown's tab and
// the "Data Sources" panel.
TEST_F(OperatorScreen, TheRundownsTabAndTheDataSourcesPanelCountThePendingPosts)
{
    TLiveDataSource* source = ShownSource("Mentions", LowerThird, {});
    source->Config().RequireApproval = true;
    for (const QString& id : { "m1", "m2", "m3" })
        source->Add(MakeItem(id));
    QDockWidget* tab = Main->RundownPanel(source);
    ASSERT_NE(tab, nullptr);
    const auto pendingCell
        = [&] { return DataSources->Model()->index(0, TfrmDataSources::colPending).data().toString(); };
    EXPECT_TRUE(WaitUntil([&] {
        return tab->windowTitle() == QString::fromUtf8("Mentions \u00B7 3 pending \u00B7 LowerThird");
    })) << tab->windowTitle().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return pendingCell() == "3"; })) << pendingCell().toStdString();
    EXPECT_EQ(DataSources->Model()
                  ->headerData(TfrmDataSources::colPending, Qt::Horizontal, Qt::DisplayRole)
                  .toString(),
        "Pending");

    source->Add(MakeItem("m4"));
    EXPECT_TRUE(WaitUntil([&] { return tab->windowTitle().contains("4 pending"); }))
        << tab->windowTitle().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return pendingCell() == "4"; }));

    // Approving every one takes the count off the tab.
    TfrmRundown* rundown = RundownOf(source);
    SelectRows(*rundown, { 0, 1, 2, 3 });
    rundown->findChild<QAction*>("actionApprove")->trigger();
    EXPECT_TRUE(WaitUntil([&] {
        return tab->windowTitle() == QString::fromUtf8("Mentions \u00B7 LowerThird");
    })) << tab->windowTitle().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return pendingCell() == "0"; }));
}

// A feed that fails shows red with its reason in the "Data Sources" panel and in its rundown,
// and green again once it answers.
TEST_F(OperatorScreen, AFailingFeedShowsItsHealthAndRecovers)
{
    TestHttpServer server;
    TestHttpServer::TRoute missing;
    missing.Status = 404;
    missing.Body = "<html><body>gone</body></html>";
    server.Serve(QStringLiteral("/feed"), missing);
    TLiveDataSource* source = ShownSource("Mentions", LowerThird, {});
    auto* plugin = dynamic_cast<TFeedSource*>(source->Source.get());
    plugin->Config().SetURL(server.Url(QStringLiteral("/feed")).toString());
    plugin->Config().SetRefreshRate(1);
    const int row = 0;
    const auto health
        = [&](int Role) { return DataSources->Model()->index(row, TfrmDataSources::colHealth).data(Role); };
    ASSERT_TRUE(WaitUntil([&] { return DataSources->Model()->rowCount() == 1; }));
    EXPECT_EQ(health(Qt::DisplayRole).toString(), "Off");
    source->SetAutoRefresh(true);
    ASSERT_TRUE(WaitUntil([&] { return health(Qt::DisplayRole).toString() == "Failing"; }, 20000));
    EXPECT_TRUE(health(Qt::ToolTipRole).toString().contains("HTTP status 404 Not Found"))
        << health(Qt::ToolTipRole).toString().toStdString();
    const QImage lamp = health(Qt::DecorationRole).value<QIcon>().pixmap(14, 14).toImage();
    EXPECT_EQ(lamp.pixelColor(7, 7), QColor(210, 0, 0));
    QLabel* line = RundownOf(source)->HealthLine();
    ASSERT_TRUE(WaitUntil([&] { return line->text().contains("HTTP status 404 Not Found"); }));
    EXPECT_TRUE(line->isVisible());

    server.Serve(QStringLiteral("/feed"), "<statuses/>", "application/xml");
    ASSERT_TRUE(WaitUntil([&] { return health(Qt::DisplayRole).toString() == "OK"; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return line->text().contains("OK: last refresh"); }));
    source->SetAutoRefresh(false);
}

// After the demo was installed the first screen shows the demo rundown docked, its first post
// cued and selected: ready to play, not two grey lists.
TEST_F(OperatorScreen, TheFirstScreenShowsTheDemoRundownCued)
{
    TPlaylist* demo = MakePlaylist("Demo", LowerThird, { "d1", "d2", "d3" });
    ASSERT_FALSE(Main->RundownPanel(demo)->isVisible());
    Main->ShowFirstPlaylist();
    QDockWidget* panel = Main->RundownPanel(demo);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }));
    EXPECT_FALSE(panel->isFloating());
    EXPECT_EQ(Main->dockWidgetArea(panel), Qt::RightDockWidgetArea);
    EXPECT_EQ(RundownOf(demo)->SelectedItems(), QList<TContentItem*>({ demo->ByID("d1") }));
    EXPECT_EQ(StateText(*RundownOf(demo), demo->ByID("d1")), "Cued");
    EXPECT_TRUE(demo->Config().PlaybackEnabled);
    EXPECT_TRUE(RundownOf(demo)->findChild<QAction*>("actionPlay")->isEnabled());
    EXPECT_EQ(Cell(LowerThird).NextItemID, "d1");
}

namespace {

// The colour of a cell's text as drawn: the pixel farthest in contrast from the cell's most
// common colour, its background.
std::pair<QColor, QColor> DrawnTextAndBackground(const QImage& Image, const QRect& Cell)
{
    QHash<QRgb, int> counts;
    for (int y = Cell.top(); y <= Cell.bottom(); ++y)
        for (int x = Cell.left(); x <= Cell.right(); ++x)
            ++counts[Image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    QColor text = QColor(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (TViewTheme::Contrast(QColor(it.key()), QColor(background))
            > TViewTheme::Contrast(text, QColor(background)))
            text = QColor(it.key());
    return { text, QColor(background) };
}

} // namespace

// Every tally and marker stays readable on every row colour in the dark theme; the light theme
// keeps the designed colours exactly.
TEST(ViewTheme, TalliesAreLegibleOnEveryRowColourInTheDark)
{
    const QList<QColor> tallies = { ColorFromBGR(194), ColorFromBGR(29184), ColorFromBGR(26336),
        QColor(196, 110, 0), QColor(120, 40, 40) };
    TViewTheme* theme = TViewTheme::Instance();
    ASSERT_FALSE(theme->IsDark());
    for (const QColor& tally : tallies)
        EXPECT_EQ(theme->Legible(tally, QColor(0xC2, 0xC2, 0xC2)), tally);
    theme->SetDark(true);
    for (const quint32 row : RowColorTable) {
        for (const QColor& lightness :
            { ShiftLightness(ColorFromBGR(row), 6), ShiftLightness(ColorFromBGR(row), -6) }) {
            const QColor surface = theme->Surface(lightness);
            EXPECT_LT(surface.lightness(), 90) << qPrintable(ColorFromBGR(row).name());
            EXPECT_GE(TViewTheme::Contrast(theme->Text(), surface), TViewTheme::MinimumContrast);
            for (const QColor& tally : tallies) {
                const QColor shown = theme->Legible(tally, surface);
                EXPECT_GE(TViewTheme::Contrast(shown, surface), TViewTheme::MinimumContrast)
                    << qPrintable(tally.name() + " on " + surface.name());
                EXPECT_NEAR(shown.hslHue(), tally.hslHue(), 3) << "a tally keeps its hue";
            }
        }
    }
    theme->SetDark(false);
}

// "View > Dark Theme" turns the whole program dark, draws the on-air tally readably, comes back
// at the next start and gives back the designed look when turned off.
TEST_F(OperatorScreen, DarkThemeIsRememberedAndKeepsTheOnAirTallyReadable)
{
    const QString lightStyle = QApplication::style()->name();
    TPlaylist* playlist = ShownPlaylist("Night", LowerThird, { "n1", "n2" });
    TfrmRundown* rundown = RundownOf(playlist);
    SelectRows(*rundown, { 0 });
    rundown->findChild<QAction*>("actionPlay")->trigger();
    ASSERT_EQ(playlist->ByID("n1")->Status(), csOnAir);
    SelectRows(*rundown, { 1 });
    const auto onAirCell = [&] {
        QCoreApplication::processEvents();
        const QImage image = rundown->List()->viewport()->grab().toImage();
        return DrawnTextAndBackground(
            image, rundown->List()->visualRect(rundown->Model()->index(0, TRundownModel::colState)));
    };
    const auto [lightText, lightBackground] = onAirCell();
    EXPECT_GT(lightText.red(), 2 * std::max(lightText.green(), lightText.blue()));
    EXPECT_GT(lightBackground.lightness(), 150);

    QAction* dark = Main->findChild<QAction*>("actDarkTheme");
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(dark->isChecked());
    dark->trigger();
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
    EXPECT_LT(rundown->List()->palette().color(QPalette::Base).lightness(), 90);
    const auto [darkText, darkBackground] = onAirCell();
    EXPECT_LT(darkBackground.lightness(), 90);
    EXPECT_GT(darkText.red(), 2 * std::max(darkText.green(), darkText.blue())) << "on air stays red";
    // Glyph edges are blended, so the drawn text reaches a little less than the chosen colour.
    EXPECT_GE(TViewTheme::Contrast(darkText, darkBackground), 3.0);
    EXPECT_TRUE(QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates"))
                    .value(QStringLiteral("View/darkTheme"))
                    .toBool());

    // Off: the designed style and colours are back.
    dark->trigger();
    EXPECT_EQ(QApplication::style()->name(), lightStyle);
    EXPECT_EQ(onAirCell(), std::make_pair(lightText, lightBackground));

    // A start with the theme remembered opens dark, its menu entry ticked.
    QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates"))
        .setValue(QStringLiteral("View/darkTheme"), true);
    TfrmMain restarted(Moderation.get());
    EXPECT_TRUE(TViewTheme::Instance()->IsDark());
    EXPECT_TRUE(restarted.findChild<QAction*>("actDarkTheme")->isChecked());
    EXPECT_TRUE(dark->isChecked()) << "every window's entry tells the same";
    restarted.findChild<QAction*>("actDarkTheme")->trigger();
    EXPECT_FALSE(TViewTheme::Instance()->IsDark());
}

// Exiting takes every graphic off air: the question names what is on air and a stray Enter keeps
// it there; with nothing on air it asks as before.
TEST_F(OperatorScreen, TheExitQuestionNamesWhatIsOnAirAndDefaultsToNo)
{
    TPlaylist* playlist = ShownPlaylist("Early", LowerThird, { "a1", "a2" });
    std::shared_ptr<QString> informative = std::make_shared<QString>();
    std::shared_ptr<QString> text = std::make_shared<QString>();
    const auto pressEnter = [&] {
        WhenModal<QMessageBox>([=](QMessageBox* Box) {
            *text = Box->text();
            *informative = Box->informativeText();
            QTest::keyClick(Box, Qt::Key_Return);
        });
    };

    pressEnter();
    SelectRows(*RundownOf(playlist), { 0 });
    RundownOf(playlist)->findChild<QAction*>("actionPlay")->trigger();
    ASSERT_TRUE(Cell(LowerThird).OnAir);
    EXPECT_FALSE(Main->AskExit()) << "Enter answers No while a graphic is on air";
    EXPECT_EQ(*text, "Are you sure you want to exit");
    EXPECT_TRUE(informative->contains(QString::fromUtf8("LowerThird: @a1 \u201CPost a1\u201D from Early")))
        << informative->toStdString();
    EXPECT_EQ(playlist->ByID("a1")->Status(), csOnAir);

    RundownOf(playlist)->findChild<QAction*>("actionAnimateOut")->trigger();
    Clock->AdvanceFrames(200);
    ASSERT_FALSE(Cell(LowerThird).OnAir);
    const auto answer = Answer(QMessageBox::No);
    EXPECT_FALSE(Main->AskExit());
    EXPECT_EQ(answer->Text, "Are you sure you want to exit");
}

// The take keys act on the rundown holding the focus, even from its spin box, whose text they leave
// alone; the panic key takes every scene off air, one as-run line each, and stops autoplay.
TEST_F(OperatorScreen, FunctionKeysTakeTheFocusedRundownAndShiftF12ClearsEverySceneOnAir)
{
    TPlaylist* lower = ShownPlaylist("Early", LowerThird, { "a1", "a2", "a3" });
    TPlaylist* full = ShownPlaylist("Late", FullScreen, { "b1", "b2" });
    const auto focusOn = [](QWidget* Widget) {
        Widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Widget));
        Widget->setFocus();
        ASSERT_TRUE(WaitUntil([Widget] { return Widget->hasFocus(); }));
    };
    EXPECT_EQ(RundownOf(lower)->findChild<QToolButton*>("btnPlay")->toolTip(), "Play (F1)");
    EXPECT_EQ(RundownOf(lower)->findChild<QToolButton*>("btnAdvance")->toolTip(), "Advance (F2)");
    EXPECT_EQ(RundownOf(lower)->findChild<QToolButton*>("btnAnimateOut")->toolTip(), "Animate Out (F3)");
    QAction* controls = RundownOf(lower)->findChild<QAction*>("actionPlaybackControls");
    if (!controls->isChecked())
        controls->trigger();
    auto* spin = RundownOf(lower)->findChild<QDoubleSpinBox*>("spinAutoPlayTime");
    ASSERT_TRUE(WaitUntil([spin] { return spin->isVisible(); }));
    const QString spinText = spin->text();
    SelectRows(*RundownOf(lower), { 0 });
    focusOn(spin);
    ASSERT_EQ(spin->window(), Main->window()) << "the controls are docked in the main window";
    QTest::keyClick(spin, Qt::Key_F1);
    EXPECT_EQ(lower->ByID("a1")->Status(), csOnAir);
    EXPECT_EQ(spin->text(), spinText);
    EXPECT_EQ(lower->NextItem(), lower->ByID("a2"));
    QTest::keyClick(spin, Qt::Key_F2);
    EXPECT_EQ(lower->NextItem(), lower->ByID("a3"));
    EXPECT_FALSE(Cell(FullScreen).OnAir) << "the other rundown is not touched";

    QWidget* fullList = RundownOf(full)->List();
    SelectRows(*RundownOf(full), { 0 });
    focusOn(fullList);
    QTest::keyClick(fullList, Qt::Key_F1);
    ASSERT_TRUE(Cell(FullScreen).OnAir);
    ASSERT_TRUE(Cell(LowerThird).OnAir);

    // F3 in the full-screen rundown takes only its own scene out; F1 puts it back.
    QTest::keyClick(fullList, Qt::Key_F3);
    Clock->AdvanceFrames(200);
    ASSERT_FALSE(Cell(FullScreen).OnAir);
    ASSERT_TRUE(Cell(LowerThird).OnAir);
    QTest::keyClick(fullList, Qt::Key_F1);
    ASSERT_TRUE(Cell(FullScreen).OnAir);
    full->SetAutoPlay(true);

    const auto offAirLines = [] {
        int lines = 0;
        for (const TAsRunEntry& entry : TAsRunLog::ReadDay(QDate::currentDate()))
            lines += entry.Event == u"off air";
        return lines;
    };
    const int before = offAirLines();
    QTest::keyClick(fullList, Qt::Key_F12, Qt::ShiftModifier);
    Clock->AdvanceFrames(200);
    EXPECT_FALSE(Cell(LowerThird).OnAir);
    EXPECT_FALSE(Cell(FullScreen).OnAir);
    EXPECT_FALSE(full->AutoPlay()) << "autoplay would put the scene back";
    EXPECT_EQ(offAirLines(), before + 2);
    QAction* clearAll = Main->findChild<QAction*>("actClearAll");
    ASSERT_NE(clearAll, nullptr);
    EXPECT_EQ(clearAll->text(), "Clear All");
    EXPECT_EQ(clearAll->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
}

// Automatic refresh switched on outside the rundown (as "Add Data Source" does for a new source)
// shows in its box at once, and the box still switches it.
TEST_F(OperatorScreen, TheAutoRefreshBoxShowsTheSourcesStateAtOnce)
{
    TLiveDataSource* source = ShownSource("Wall", FullScreen, {});
    auto* box = RundownOf(source)->findChild<QCheckBox*>("cbAutoRefresh");
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->isChecked());
    source->SetAutoRefresh(true);
    EXPECT_TRUE(WaitUntil([&] { return box->isChecked(); }));
    EXPECT_TRUE(source->Config().AutoRefresh);
    box->setChecked(false);
    EXPECT_FALSE(source->Config().AutoRefresh);
}
