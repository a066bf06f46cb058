#include "app/gsEvents.h"
#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TfrmAddDataSource.h"
#include "ui/TfrmColorEditDialog.h"
#include "ui/TfrmConfigure.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmPlaylists.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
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

} // namespace

TEST(DataSourcesPanel, AddingANeverNoSourceNamesItAfterItsService)
{
    gvtest::THostFolder folder;
    TDataSourceManager* manager = folder.Host->DataSourceManager();
    TfrmDataSources panel(manager);
    gvtest::WhenModal<QWidget>([](QWidget* Dialog) {
        auto* add = qobject_cast<TfrmAddDataSource*>(Dialog);
        ASSERT_NE(add, nullptr);
        EXPECT_FALSE(add->OKButton()->isEnabled()) << "OK waits for a selection";
        add->List()->setCurrentItem(add->List()->topLevelItem(4));
        EXPECT_EQ(add->List()->topLevelItem(4)->text(1), "Never.No");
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
