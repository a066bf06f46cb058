// A rundown whose source takes in rows and trims old ones in batches (a busy chat) keeps the rows
// the operator looks at, and the selection, where they are.
#include "content/TLiveDataSource.h"
#include "tests/ui/RundownTestSupport.h"

using namespace gvtest;

using RundownStream = gvtest::THostTest;

TEST_F(RundownStream, BatchesThatAddBelowAndTrimAboveLeaveTheViewAndSelectionInPlace)
{
    TLiveDataSource source(nullptr);
    for (int i = 0; i < 300; ++i)
        source.Add(MakeItem(QStringLiteral("item%1").arg(i)));
    TfrmRundown rundown;
    rundown.SetDataSource(&source);
    rundown.resize(1300, 800);
    rundown.show();
    TRundownTree* list = rundown.List();
    const auto* model = static_cast<const TRundownModel*>(list->model());
    ASSERT_TRUE(WaitUntil([&] { return model->rowCount() == 300; }));
    const auto topId = [&] { return model->Item(list->indexAt(QPoint(0, 0)).row())->ID(); };
    list->scrollTo(model->IndexOf(source.ByID("item100")), QAbstractItemView::PositionAtTop);
    list->selectionModel()->setCurrentIndex(model->IndexOf(source.ByID("item120")),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(topId(), "item100");

    for (int batch = 0; batch < 3; ++batch) {
        source.BeginUpdate();
        for (int i = 0; i < 20; ++i)
            source.Add(MakeItem(QStringLiteral("new%1-%2").arg(batch).arg(i)));
        for (int i = 0; i < 20; ++i)
            source.Remove(source.First());
        source.EndUpdate();
        ASSERT_TRUE(WaitUntil([&] { return model->rowCount() == 300; }));
        EXPECT_EQ(topId(), "item100") << "batch " << batch;
        EXPECT_EQ(model->Item(list->currentIndex().row())->ID(), "item120");
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    }

    // The rows on top trimmed away: the first row still there comes up to the top.
    source.BeginUpdate();
    for (int i = 0; i < 45; ++i)
        source.Remove(source.First());
    source.EndUpdate();
    EXPECT_EQ(topId(), "item105");
}
