#include "ui/TfrmAddDataSource.h"

#include "content/TDataSourceManager.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    FList->setColumnWidth(0, 20);
    FList->setColumnWidth(1, 150);
    FList->setColumnWidth(2, 316);
    TDataSourceFactories* factories = Manager->Factories();
    for (int i = 0; i < factories->Count(); ++i) {
        IDataSourceFactory* factory = factories->Item(i)->Factory();
        FList->addTopLevelItem(new QTreeWidgetItem(
            QStringList { QString::number(i + 1), factory->GetName(), factory->GetDescription() }));
    }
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
    resize(540, 300);
}

TDataSourceFactory* TfrmAddDataSource::SelectedFactory() const
{
    const QList<QTreeWidgetItem*> selected = FList->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return FManager->Factories()->Item(FList->indexOfTopLevelItem(selected.first()));
}

TDataSourceFactory* TfrmAddDataSource::Execute(TDataSourceManager* Manager, QWidget* Owner, bool* AutoRefresh)
{
    TfrmAddDataSource dialog(Manager, Owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (AutoRefresh)
        *AutoRefresh = dialog.FAutoRefresh->isChecked();
    return accepted ? dialog.SelectedFactory() : nullptr;
}
