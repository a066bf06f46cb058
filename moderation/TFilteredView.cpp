#include "moderation/TFilteredView.h"

#include "content/TContentItem.h"
#include "moderation/TModerationFilters.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFilteredView::TFilteredView(TModerationFilters& Filters, const QUuid& Source, QWidget* Parent)
    : QWidget(Parent)
    , FFilters(Filters)
    , FSource(Source)
    , FPosts(new QTreeWidget(this))
    , FRelease(new QPushButton(QStringLiteral("Release"), this))
{
    FPosts->setObjectName(QStringLiteral("listPosts"));
    FPosts->setRootIsDecorated(false);
    FPosts->setUniformRowHeights(true);
    FPosts->setHeaderLabels({ QStringLiteral("Time"), QStringLiteral("Rule"), QStringLiteral("Screen name"),
        QStringLiteral("Text") });
    FPosts->header()->setStretchLastSection(true);
    FRelease->setObjectName(QStringLiteral("btnRelease"));
    FRelease->setToolTip(
        QStringLiteral("Put the selected post into the data source; the filters let it pass"));
    connect(FRelease, &QPushButton::clicked, this, [this] { ReleaseSelected(); });
    connect(FPosts, &QTreeWidget::itemSelectionChanged, this,
        [this] { FRelease->setEnabled(!FPosts->selectedItems().isEmpty()); });
    connect(&FFilters.Filtered(), &TFilteredPosts::Changed, this, [this](const QUuid& Changed) {
        if (Changed == FSource)
            Fill();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        new QLabel(QStringLiteral("The last %1 posts the filters dropped").arg(TFilteredPosts::Capacity)));
    buttons->addStretch(1);
    buttons->addWidget(FRelease);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPosts, 1);
    layout->addLayout(buttons);
    Fill();
}

void TFilteredView::Fill()
{
    const QString selected
        = FPosts->currentItem() ? FPosts->currentItem()->data(0, Qt::UserRole).toString() : QString();
    FPosts->clear();
    QList<QTreeWidgetItem*> rows;
    for (const TFilteredPost& post : FFilters.Filtered().Posts(FSource)) {
        auto* row = new QTreeWidgetItem({ post.WhenUtc.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
            post.Rule, post.Item->GetFieldValue(fnScreenName), post.Item->GetFieldValue(fnText) });
        row->setData(0, Qt::UserRole, post.Item->ID());
        row->setToolTip(3, post.Item->GetFieldValue(fnText));
        rows << row;
    }
    FPosts->addTopLevelItems(rows);
    for (QTreeWidgetItem* row : rows)
        if (row->data(0, Qt::UserRole).toString() == selected)
            FPosts->setCurrentItem(row);
    FRelease->setEnabled(!FPosts->selectedItems().isEmpty());
}

bool TFilteredView::ReleaseSelected()
{
    const QTreeWidgetItem* row = FPosts->currentItem();
    return row && FFilters.Release(FSource, row->data(0, Qt::UserRole).toString());
}
