// The operator's side of the filters: a source's filters dialog with its "Filtered" list and
// "Release", and the global page of the Configure dialog.
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TListFileSaver.h"
#include "content/TLiveDataSource.h"
#include "moderation/TFilteredView.h"
#include "moderation/TFiltersEditor.h"
#include "moderation/TModerationFilters.h"
#include "moderation/TfrmSourceFilters.h"
#include "networks/NetworkFeeds.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class FilterViews : public gvtest::THostTest {
protected:
    FilterViews()
    {
        RegisterNetworkFeeds();
        auto source = feedtest::MakeSource("WEBF");
        FSource = source.get();
        FSource->SetName(QStringLiteral("Fans"));
        Host.DataSourceManager()->AddDataSource(source.release());
    }

    std::unique_ptr<TContentItem> Dropped(const QString& ID, const QString& Text)
    {
        auto item = std::make_unique<TContentItem>();
        item->SetID(ID);
        item->AddField(QStringLiteral("text"), Text, ftText);
        item->AddField(QStringLiteral("screenname"), QStringLiteral("@fan"), ftText);
        return item;
    }

    TLiveDataSource* FSource = nullptr;
    TModerationFilters FFilters;
};

TEST_F(FilterViews, TheSourcesDialogEditsItsFiltersAndNamesUnusableEntries)
{
    TfrmSourceFilters dialog(FFilters, FSource->GUID(), FSource->Name());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filters of Fans"));
    TFiltersEditor& editor = *dialog.Editor();
    editor.memoBlockList()->setPlainText(QStringLiteral("rival\nregex: (unclosed"));
    QTest::mouseClick(editor.cbLinks(), Qt::LeftButton);
    editor.spinOlderThan()->setValue(15);
    for (int i = 0; i < editor.listLanguages()->count(); ++i)
        if (editor.listLanguages()->item(i)->data(Qt::UserRole).toString() == QLatin1String("de"))
            editor.listLanguages()->item(i)->setCheckState(Qt::Checked);

    const QStringList problems = dialog.Apply();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QLatin1String("the source's list, line 2:")));
    EXPECT_TRUE(editor.lblProblems()->isVisibleTo(&dialog));
    const TFilterSettings kept = FFilters.Filter().SourceSettings(FSource->GUID());
    EXPECT_EQ(kept.BlockList, QStringLiteral("rival\nregex: (unclosed"));
    EXPECT_TRUE(kept.DropLinks);
    EXPECT_EQ(kept.MaxAgeMinutes, 15);
    EXPECT_EQ(kept.Languages, QStringList { QStringLiteral("de") });
    EXPECT_TRUE(FFilters.Filter().Global().IsEmpty());
    EXPECT_TRUE(HostFolder.Exists(QStringLiteral("Filters.xml")));

    TPostFilter reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.SourceSettings(FSource->GUID()), kept);
}

TEST_F(FilterViews, ReleasePutsAFilteredPostIntoItsSourceAndLetsItPass)
{
    TFilterSettings settings;
    settings.BlockList = QStringLiteral("rival");
    FFilters.Filter().SetSourceSettings(FSource->GUID(), settings);
    for (const auto& [id, text] : { std::pair { "p1", "go rival" }, std::pair { "p2", "rival fans" } }) {
        const auto item = Dropped(QString::fromUtf8(id), QString::fromUtf8(text));
        EXPECT_FALSE(FFilters.CheckArrival(*FSource, *item).isEmpty());
    }
    TfrmSourceFilters dialog(FFilters, FSource->GUID(), FSource->Name());
    QTreeWidget* list = dialog.FilteredView()->listPosts();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("rival fans")) << "newest first";
    EXPECT_EQ(list->topLevelItem(0)->text(1),
        QStringLiteral("Blocked \"rival\" in the text (the source's list, line 1)"));
    EXPECT_FALSE(dialog.FilteredView()->btnRelease()->isEnabled());

    list->setCurrentItem(list->topLevelItem(1));
    ASSERT_TRUE(dialog.FilteredView()->btnRelease()->isEnabled());
    QTest::mouseClick(dialog.FilteredView()->btnRelease(), Qt::LeftButton);

    ASSERT_EQ(FSource->Count(), 1);
    EXPECT_EQ(FSource->ByIndex(0)->ID(), QStringLiteral("p1"));
    EXPECT_EQ(list->topLevelItemCount(), 1) << "the list follows";
    const auto again = Dropped(QStringLiteral("p1"), QStringLiteral("go rival"));
    EXPECT_EQ(FFilters.CheckTake(*FSource, *again), QString()) << "released: it may air";
    EXPECT_EQ(FFilters.CheckArrival(*FSource, *again), QString()) << "and the feed sending it again keeps it";
    // Written in the background, within a moment.
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !FFilters.Saver().Pending(); }));
    TPostFilter reloaded;
    reloaded.Load();
    EXPECT_TRUE(reloaded.IsReleased(QStringLiteral("p1"))) << "the release outlives a restart";
    EXPECT_FALSE(FFilters.Release(FSource->GUID(), QStringLiteral("p1"))) << "no longer in the list";
    EXPECT_FALSE(FFilters.Release(QUuid::createUuid(), QStringLiteral("p2"))) << "no such source";
}

TEST_F(FilterViews, TheGlobalPageTakesItsFiltersOverWhenTheDialogIsAccepted)
{
    RegisterModerationFilters();
    ASSERT_TRUE(ModerationFilters());
    QDialog dialog;
    TFiltersEditor* page = CreateGlobalFiltersPage(dialog);
    page->memoBlockList()->setPlainText(QStringLiteral("badword"));
    QTest::mouseClick(page->cbReposts(), Qt::LeftButton);
    dialog.reject();
    EXPECT_TRUE(ModerationFilters()->Filter().Global().IsEmpty()) << "cancel keeps what was";
    dialog.accept();
    EXPECT_EQ(ModerationFilters()->Filter().Global().BlockList, QStringLiteral("badword"));
    EXPECT_TRUE(ModerationFilters()->Filter().Global().DropReposts);
    EXPECT_EQ(Host.ItemGates()->Count(), 1) << "the filters are a gate of the host";
    UnregisterModerationFilters();
    EXPECT_FALSE(ModerationFilters());
    EXPECT_EQ(Host.ItemGates()->Count(), 0);
}

} // namespace
