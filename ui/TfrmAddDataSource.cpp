#include "ui/TfrmAddDataSource.h"

#include "content/FeedFactories.h"
#include "content/TDataSourceManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

TfrmAddDataSource::TfrmAddDataSource(TDataSourceManager* Manager, QWidget* Owner)
    : QDialog(Owner)
    , FManager(Manager)
    , FList(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Add Data Source"));
    auto* group = new QGroupBox(QStringLiteral("Select Data Source"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(FList);
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels({ QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Description") });
    FList->setUniformRowHeights(true);
    // Today's networks first, so that nobody picks a service that has shut down by mistake; those
    // stay listed for the sources stored with them.
    TDataSourceFactories* factories = Manager->Factories();
    std::vector<int> order(size_t(factories->Count()));
    std::iota(order.begin(), order.end(), 0);
    const auto shutDown = [factories](int Index) {
        return FeedRankOf(factories->Item(Index)->Factory()->GetUID()) == TFeedRank::BuiltIn;
    };
    std::stable_partition(order.begin(), order.end(), [&](int Index) { return !shutDown(Index); });
    for (const int index : order) {
        IDataSourceFactory* factory = factories->Item(index)->Factory();
        QString description = factory->GetDescription();
        if (shutDown(index))
            description += QStringLiteral(" (service shut down)");
        auto* row = new QTreeWidgetItem(
            QStringList { QString::number(FList->topLevelItemCount() + 1), factory->GetName(), description });
        row->setData(0, Qt::UserRole, index);
        if (shutDown(index))
            for (int column = 0; column < FList->columnCount(); ++column)
                row->setForeground(column, FList->palette().brush(QPalette::Disabled, QPalette::Text));
        FList->addTopLevelItem(row);
    }
    FitListToRows();
    auto* buttons = new QDialogButtonBox(this);
    FOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    const auto updateOK = [this] { FOK->setEnabled(SelectedFactory() != nullptr); };
    connect(FList, &QTreeWidget::itemSelectionChanged, this, updateOK);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedFactory())
            accept();
    });
    updateOK();
    // A new source should show posts at once and keep them current: on unless the operator says no.
    FAutoRefresh = new QCheckBox(QStringLiteral("Refresh automatically"), this);
    FAutoRefresh->setObjectName(QStringLiteral("cbAutoRefresh"));
    FAutoRefresh->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(FAutoRefresh);
    layout->addWidget(buttons);
    adjustSize();
}

void TfrmAddDataSource::FitListToRows()
{
    const int padding = FList->fontMetrics().averageCharWidth() * 2;
    for (int column = 0; column < FList->columnCount(); ++column) {
        FList->resizeColumnToContents(column);
        FList->setColumnWidth(column, FList->columnWidth(column) + padding);
    }
    FList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    FList->setMinimumSize(FList->sizeHint());
}

TDataSourceFactory* TfrmAddDataSource::SelectedFactory() const
{
    const QList<QTreeWidgetItem*> selected = FList->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return FManager->Factories()->Item(selected.first()->data(0, Qt::UserRole).toInt());
}

TDataSourceFactory* TfrmAddDataSource::Execute(TDataSourceManager* Manager, QWidget* Owner, bool* AutoRefresh)
{
    TfrmAddDataSource dialog(Manager, Owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (AutoRefresh)
        *AutoRefresh = dialog.FAutoRefresh->isChecked();
    return accepted ? dialog.SelectedFactory() : nullptr;
}
