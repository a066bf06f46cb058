#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "feeds/TFeedSource.h"
#include "networks/NetworkFeeds.h"
#include "polls/PollFeeds.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TfrmAddDataSource.h"
#include "ui/TfrmColorEditDialog.h"
#include "ui/TfrmConfigure.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmPlaylists.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

struct TNameListener {
    QStringList Seen;
    void OnEvent(int State, void* Data)
    {
        if (State == evSourceNameChanged)
            Seen << static_cast<TBaseDataSource*>(Data)->Name();
    }
};

QTreeWidgetItem* RowNamed(TfrmAddDataSource* Add, const QString& Name)
{
    const QList<QTreeWidgetItem*> rows = Add->List()->findItems(Name, Qt::MatchExactly, 1);
    return rows.isEmpty() ? nullptr : rows.first();
}

} // namespace

// Every feed the program knows, all in view at once, today's networks before the services that have
// shut down, and each row picks its own feed.
TEST(DataSourcesPanel, AddDataSourceShowsEveryFeedWithTodaysNetworksFirst)
{
    RegisterNetworkFeeds();
    RegisterPollFeed();
    gvtest::THostFolder folder;
    TDataSourceFactories* factories = folder.Host->DataSourceManager()->Factories();
    TfrmAddDataSource add(folder.Host->DataSourceManager());
    add.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&add));
    QTreeWidget* list = add.List();
    ASSERT_EQ(list->topLevelItemCount(), factories->Count());
    ASSERT_GE(factories->Count(), 14);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QStringList shutDown { "Brisquel", "Mass Relevance", "Twitter", "Arktan", "Never.No", "Wayin" };
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        names << item->text(1);
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(item)))
            << item->text(1).toStdString();
        list->setCurrentItem(item);
        ASSERT_NE(add.SelectedFactory(), nullptr);
        IDataSourceFactory* factory = add.SelectedFactory()->Factory();
        EXPECT_EQ(factory->GetName(), item->text(1));
        EXPECT_FALSE(factory->GetDescription().isEmpty());
        EXPECT_TRUE(item->text(2).startsWith(factory->GetDescription())) << item->text(2).toStdString();
        EXPECT_EQ(item->text(2).contains("shut down"), shutDown.contains(item->text(1)));
    }
    const int firstShutDown = int(names.size() - shutDown.size());
    EXPECT_EQ(names.mid(firstShutDown), shutDown);
    for (const char* name :
        { "Web Feed", "Mastodon", "Bluesky", "X", "Local File", "YouTube", "Twitch", "Poll" })
        EXPECT_LT(names.indexOf(name), firstShutDown) << name;
    EXPECT_EQ(names.indexOf("Web Feed"), 0);
}

TEST(DataSourcesPanel, AddingANeverNoSourceNamesItAfterItsService)
{
    gvtest::THostFolder folder;
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TfrmDataSources panel(manager);
    gvtest::WhenModal<QWidget>([](QWidget* Dialog) {
        auto* add = qobject_cast<TfrmAddDataSource*>(Dialog);
        ASSERT_NE(add, nullptr);
        EXPECT_FALSE(add->OKButton()->isEnabled()) << "OK waits for a selection";
        ASSERT_TRUE(RowNamed(add, "Never.No"));
        add->List()->setCurrentItem(RowNamed(add, "Never.No"));
        // The plug-in's settings dialog follows.
        gvtest::WhenModal<QWidget>(
            [](QWidget* Settings) { EXPECT_TRUE(gvtest::ClickButton(Settings, "OK")); });
        EXPECT_TRUE(gvtest::ClickButton(Dialog, "OK"));
    });
    panel.actionAdd->trigger();
    ASSERT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->Item(0)->Name(), "Never.No Source");
    EXPECT_EQ(manager->Item(0)->FourCC(), FourCCToUID("NEVN"));
    EXPECT_TRUE(gvtest::WaitUntil(
        [&] { return folder.Home.ReadFile("Sources.xml").contains("<name>Never.No Source</name>"); }));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return panel.Model()->rowCount() == 1; }));
    EXPECT_EQ(panel.Model()->index(0, 2).data().toString(), "Never.No");

    // Cancelling the factory choice adds nothing but still writes the file.
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !manager->Saver().Pending(); }));
    QFile::remove(folder.Home.FilePath("Sources.xml"));
    gvtest::WhenModal<QWidget>([](QWidget* Dialog) { gvtest::ClickButton(Dialog, "Cancel"); });
    panel.actionAdd->trigger();
    EXPECT_EQ(manager->Count(), 1);
    EXPECT_TRUE(gvtest::WaitUntil([&] { return folder.Home.Exists("Sources.xml"); }));
}

// "Refresh automatically" is offered ticked, and the new source fetches when the dialogs close,
// not one refresh period later; unticked it still fetches once but starts no timer.
TEST(DataSourcesPanel, ANewSourceFetchesAtOnce)
{
    gvtest::THostFolder folder;
    gvtest::TestHttpServer server;
    server.Serve("/wall", "<statuses><status><id>1</id><text>First post</text></status></statuses>",
        "application/xml");
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TfrmDataSources panel(manager);
    for (const bool automatic : { true, false }) {
        SCOPED_TRACE(automatic);
        gvtest::WhenModal<TfrmAddDataSource>([&](TfrmAddDataSource* Add) {
            auto* box = Add->findChild<QCheckBox*>("cbAutoRefresh");
            ASSERT_TRUE(box);
            EXPECT_TRUE(box->isChecked()) << "ticked by default";
            box->setChecked(automatic);
            ASSERT_TRUE(RowNamed(Add, "Mass Relevance"));
            Add->List()->setCurrentItem(RowNamed(Add, "Mass Relevance"));
            gvtest::WhenModal<QWidget>([&](QWidget* Settings) {
                Settings->findChild<QLineEdit*>("editURL")->setText(server.Url("/wall").toString());
                Settings->findChild<QSpinBox*>("spinRefresh")->setValue(3600);
                EXPECT_TRUE(gvtest::ClickButton(Settings, "OK"));
            });
            EXPECT_TRUE(gvtest::ClickButton(Add, "OK"));
        });
        panel.actionAdd->trigger();
        TLiveDataSource* source = manager->Item(manager->Count() - 1);
        EXPECT_EQ(source->Config().AutoRefresh, automatic);
        EXPECT_TRUE(gvtest::WaitUntil([&] { return source->Count() == 1; }));
        EXPECT_EQ(dynamic_cast<TFeedSource*>(source->Source.get())->TimerRunning(), automatic);
    }
    gvtest::SpinFor(300);
    EXPECT_EQ(server.RequestCount("/wall"), 2) << "one fetch each, at once";
}

TEST(DataSourcesPanel, InPlaceRenameTrimsAnnouncesAndWritesWhileEscapeWritesNothing)
{
    gvtest::THostFolder folder;
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TLiveDataSource* source = manager->Factories()->ByUID(FourCCToUID("WAYI"))->CreateDataSource();
    source->SetName("Wayin Source");
    manager->AddDataSource(source);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !manager->Saver().Pending(); }));
    QFile::remove(folder.Home.FilePath("Sources.xml"));
    TfrmDataSources panel(manager);
    panel.show();
    TNameListener listener;
    source->EventLinks()->Add(TEventLink::Of<&TNameListener::OnEvent>(&listener));

    // Escape while editing: nothing stored, nothing written.
    panel.SelectRow(0);
    panel.actionRename->trigger();
    auto* editor = panel.List()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Changed");
    QTest::keyClick(editor, Qt::Key_Escape);
    gvtest::SpinFor(3 * TListFileSaver::DefaultCoalesceMs);
    EXPECT_EQ(source->Name(), "Wayin Source");
    EXPECT_FALSE(folder.Home.Exists("Sources.xml"));
    EXPECT_TRUE(listener.Seen.isEmpty());

    panel.actionRename->trigger();
    editor = nullptr;
    for (QLineEdit* candidate : panel.List()->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    ASSERT_NE(editor, nullptr);
    editor->setText("   Evening feed  ");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return source->Name() == "Evening feed"; })) << "Enter commits";
    EXPECT_EQ(listener.Seen, QStringList { "Evening feed" });
    EXPECT_TRUE(gvtest::WaitUntil(
        [&] { return folder.Home.ReadFile("Sources.xml").contains("<name>Evening feed</name>"); }));
    source->EventLinks()->Remove(TEventLink::Of<&TNameListener::OnEvent>(&listener));
}

TEST(PlaylistsPanel, DeletingTheOnlyPlaylistAfterYesLeavesAnEmptyFile)
{
    gvtest::THostFolder folder;
    TPlaylistManager* manager = folder.Host->PlaylistManager();
    TfrmPlaylists panel(manager);
    panel.actionAdd->trigger();
    ASSERT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->Item(0)->Name(), "New Playlist");
    panel.SelectRow(0);

    gvtest::WhenModal<QWidget>([](QWidget* Box) { gvtest::ClickButton(Box, "No"); });
    panel.actionDelete->trigger();
    EXPECT_EQ(manager->Count(), 1) << "No keeps the playlist";
    panel.SelectRow(0);

    gvtest::WhenModal<QWidget>([](QWidget* Box) { gvtest::ClickButton(Box, "Yes"); });
    panel.actionDelete->trigger();
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_TRUE(
        gvtest::WaitUntil([&] { return folder.Home.ReadFile("Playlists.xml").contains("<playlists/>"); }));
    EXPECT_EQ(panel.Model()->rowCount(), 0);
}

TEST(ConfigureDialog, GpiTableShowsUnknownSourcesAndEditsOnlyTheCopy)
{
    gvtest::THostFolder folder;
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TLiveDataSource* source = manager->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
    source->SetName("Stadium wall");
    manager->AddDataSource(source);
    auto* rule = new TGPIItem;
    rule->SetBoard(2);
    rule->SetPin(5);
    rule->SetAction(gaAdvance);
    rule->SetDataSource(QUuid::createUuid());
    folder.Host->Config()->AddGPIItem(rule);

    TgvConfigData copy;
    copy.Assign(*folder.Host->Config());
    TfrmConfigure dialog(manager);
    dialog.SetConfig(&copy);
    TGPIRulesModel* model = dialog.GPIModel();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "2");
    EXPECT_EQ(model->index(0, 2).data().toString(), "<unknown>");
    EXPECT_EQ(model->index(0, 3).data().toString(), "Advance");

    dialog.AddRule();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 2).data().toString(), "Stadium wall");
    EXPECT_EQ(model->index(1, 3).data().toString(), "AutoPlay Toggle");

    dialog.GPITable()->selectRow(0);
    gvtest::WhenModal<QWidget>([](QWidget* Box) { gvtest::ClickButton(Box, "Yes"); });
    dialog.DeleteRule();
    EXPECT_EQ(copy.GPICount(), 1);
    EXPECT_EQ(folder.Host->Config()->GPICount(), 1)
        << "the host's rules stay until the caller takes the copy";
    EXPECT_EQ(folder.Host->Config()->GPIItem(0)->Action(), gaAdvance);

    dialog.spinFontSize()->setValue(14);
    EXPECT_EQ(copy.DefaultFontSize(), 14);
    EXPECT_EQ(dialog.spinFontSize()->minimum(), 7);
    EXPECT_EQ(dialog.spinFontSize()->maximum(), 20);
}

// At its default size the GPI table shows all four columns, and Enter in a cell's editor keeps
// the value without closing the dialog.
TEST(ConfigureDialog, GpiCellsCommitOnEnterAndTheColumnsFit)
{
    gvtest::THostFolder folder;
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TLiveDataSource* source = manager->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
    source->SetName("Stadium wall");
    manager->AddDataSource(source);
    TgvConfigData copy;
    copy.Assign(*folder.Host->Config());
    TfrmConfigure dialog(manager);
    dialog.SetConfig(&copy);
    dialog.AddRule();
    dialog.Pages()->setCurrentRow(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* table = dialog.GPITable();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());

    const struct {
        int Column;
        int Key;
    } edits[] = { { 0, Qt::Key_Return }, { 1, Qt::Key_Enter } };
    for (const auto& edit : edits) {
        const QModelIndex cell = dialog.GPIModel()->index(0, edit.Column);
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto* spin = table->viewport()->findChild<QSpinBox*>();
        ASSERT_TRUE(spin);
        spin->selectAll();
        QTest::keyClicks(spin, "7");
        QTest::keyClick(spin, Qt::Key(edit.Key));
        ASSERT_TRUE(gvtest::WaitUntil([&] { return table->viewport()->findChild<QSpinBox*>() == nullptr; }));
        EXPECT_TRUE(dialog.isVisible()) << "Enter kept the dialog open";
        EXPECT_EQ(dialog.result(), 0);
    }
    EXPECT_EQ(copy.GPIItem(0)->Board(), 7);
    EXPECT_EQ(copy.GPIItem(0)->Pin(), 7);
}

TEST(ColorDialog, ChangesShowLiveAndCancelRestoresTheColour)
{
    gvtest::TempAppFolder home;
    TColorChannels channels = ChannelsFromBGR(0x00A6A6A6);
    QList<QColor> shown;
    gvtest::WhenModal<TfrmColorEditDialog>([](TfrmColorEditDialog* Dialog) {
        EXPECT_EQ(Dialog->windowTitle(), "Background...");
        Dialog->Picker()->setCurrentColor(QColor(200, 10, 20));
        EXPECT_TRUE(gvtest::ClickButton(Dialog, "Cancel"));
    });
    EXPECT_FALSE(TfrmColorEditDialog::Execute(
        nullptr, channels, [&](const QColor& C) { shown << C; }, "Background"));
    EXPECT_EQ(BGRFromChannels(channels), 0x00A6A6A6u);
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first(), QColor(200, 10, 20)) << "the change was shown at once";
    EXPECT_EQ(shown.last(), QColor(0xA6, 0xA6, 0xA6)) << "cancel shows the old colour again";

    gvtest::WhenModal<TfrmColorEditDialog>([](TfrmColorEditDialog* Dialog) {
        Dialog->Picker()->setCurrentColor(QColor(0x11, 0x22, 0x33));
        EXPECT_TRUE(gvtest::ClickButton(Dialog, "OK"));
    });
    EXPECT_TRUE(TfrmColorEditDialog::Execute(nullptr, channels, nullptr, ""));
    EXPECT_EQ(BGRFromChannels(channels), 0x00332211u);
}
