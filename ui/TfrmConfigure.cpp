#include "ui/TfrmConfigure.h"

#include "content/TDataSourceManager.h"
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "content/TgvConfigData.h"
#include "moderation/TFiltersEditor.h"
#include "moderation/TfrmSourceFilters.h"
#include "ui/TAccountsPage.h"
#include "ui/TAuthorsPage.h"
#include "ui/TControlApiPage.h"
#include "ui/TObsPage.h"
#include "ui/TTeamPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

enum { colBoard, colPin, colDataSource, colAction, colCount };

// In-place editors of the GPI table: spin boxes for board and pin, lists for the source and action.
class TGPIRuleDelegate : public QStyledItemDelegate {
public:
    TGPIRuleDelegate(TDataSourceManager* Sources, QObject* Parent)
        : QStyledItemDelegate(Parent)
        , FSources(Sources)
    {
    }

    QWidget* createEditor(
        QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& Index) const override
    {
        if (Index.column() == colBoard || Index.column() == colPin) {
            auto* spin = new QSpinBox(Parent);
            spin->setRange(1, 999);
            return spin;
        }
        auto* combo = new QComboBox(Parent);
        if (Index.column() == colDataSource) {
            for (int i = 0; FSources && i < FSources->Count(); ++i)
                combo->addItem(FSources->Item(i)->Name(), FSources->Item(i)->GUID());
        } else {
            for (int action = gaAnimateOn; action < gaMAX; ++action)
                combo->addItem(GPIActionName(action), action);
        }
        return combo;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override
    {
        const QVariant value = Index.data(Qt::EditRole);
        if (auto* spin = qobject_cast<QSpinBox*>(Editor))
            spin->setValue(value.toInt());
        else if (auto* combo = qobject_cast<QComboBox*>(Editor))
            combo->setCurrentIndex(qMax(0, combo->findData(value)));
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override
    {
        if (auto* spin = qobject_cast<QSpinBox*>(Editor)) {
            spin->interpretText();
            Model->setData(Index, spin->value(), Qt::EditRole);
        } else if (auto* combo = qobject_cast<QComboBox*>(Editor); combo && combo->currentIndex() >= 0) {
            Model->setData(Index, combo->currentData(), Qt::EditRole);
        }
    }

protected:
    // Enter commits the cell: the editor ignores the key, which would then reach the dialog and
    // press its default button.
    bool eventFilter(QObject* Editor, QEvent* Event) override
    {
        const bool handled = QStyledItemDelegate::eventFilter(Editor, Event);
        if (Event->type() != QEvent::KeyPress)
            return handled;
        const int key = static_cast<QKeyEvent*>(Event)->key();
        return handled || key == Qt::Key_Return || key == Qt::Key_Enter;
    }

private:
    TDataSourceManager* FSources;
};

} // namespace

TGPIRulesModel::TGPIRulesModel(TgvConfigData* Config, TDataSourceManager* Sources, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FConfig(Config)
    , FSources(Sources)
{
}

int TGPIRulesModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FConfig->GPICount();
}

int TGPIRulesModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : colCount;
}

QVariant TGPIRulesModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FConfig->GPICount())
        return QVariant();
    const TGPIItem* rule = FConfig->GPIItem(Index.row());
    if (Role == Qt::BackgroundRole)
        return QColor(0xC2, 0xC2, 0xC2); // 12763842
    if (Role == Qt::TextAlignmentRole)
        return Index.column() == colBoard ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (Role == Qt::EditRole) {
        switch (Index.column()) {
        case colBoard:
            return rule->Board();
        case colPin:
            return rule->Pin();
        case colDataSource:
            return rule->DataSource();
        default:
            return int(rule->Action());
        }
    }
    if (Role != Qt::DisplayRole)
        return QVariant();
    switch (Index.column()) {
    case colBoard:
        return QString::number(rule->Board());
    case colPin:
        return QString::number(rule->Pin());
    case colDataSource: {
        TLiveDataSource* source = FSources ? FSources->ByGUID(rule->DataSource()) : nullptr;
        return source ? source->Name() : QStringLiteral("<unknown>");
    }
    default:
        return GPIActionName(rule->Action());
    }
}

bool TGPIRulesModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= FConfig->GPICount())
        return false;
    TGPIItem* rule = FConfig->GPIItem(Index.row());
    switch (Index.column()) {
    case colBoard:
        rule->SetBoard(Value.toInt());
        break;
    case colPin:
        rule->SetPin(Value.toInt());
        break;
    case colDataSource:
        rule->SetDataSource(Value.toUuid());
        break;
    default:
        rule->SetAction(TGPIAction(Value.toInt()));
        break;
    }
    emit dataChanged(index(Index.row(), 0), index(Index.row(), colCount - 1));
    return true;
}

Qt::ItemFlags TGPIRulesModel::flags(const QModelIndex& Index) const
{
    return QAbstractTableModel::flags(Index) | Qt::ItemIsEditable;
}

QVariant TGPIRulesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    static const char* const captions[colCount] = { "Board", "Pin", "Data Source", "Action" };
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < colCount)
        return QString::fromLatin1(captions[Section]);
    return QVariant();
}

void TGPIRulesModel::Reload()
{
    beginResetModel();
    endResetModel();
}

TfrmConfigure::TfrmConfigure(
    TDataSourceManager* Sources, TModeration* Moderation, QWidget* Owner, TObsLink* ObsLink)
    : QDialog(Owner)
    , FSources(Sources)
    , FPages(new QListWidget(this))
    , FStack(new QStackedWidget(this))
    , FFontSize(new QSpinBox(this))
    , FAutoColors(new QCheckBox(this))
    , FTable(new QTableView(this))
    , FAccounts(new TAccountsPage(this))
{
    setWindowTitle(QStringLiteral("Tallis Configuration"));
    resize(700, 414);
    FPages->addItems({ QStringLiteral("Fonts & Colors"), QStringLiteral("GPI") });
    FPages->setFixedWidth(150);

    auto* fontsPage = new QWidget(this);
    auto* fontsGroup = new QGroupBox(QStringLiteral("Font && Color Settings"), fontsPage);
    auto* fontsForm = new QFormLayout(fontsGroup);
    FFontSize->setRange(7, 20);
    fontsForm->addRow(QStringLiteral("Default Font Size:"), FFontSize);
    fontsForm->addRow(QStringLiteral("Auto assign colors to playlists and data sources:"), FAutoColors);
    (new QVBoxLayout(fontsPage))->addWidget(fontsGroup);

    auto* gpiPage = new QWidget(this);
    auto* gpiGroup = new QGroupBox(QStringLiteral("GPI Settings"), gpiPage);
    auto* gpiLayout = new QVBoxLayout(gpiGroup);
    gpiLayout->addWidget(FTable);
    auto* gpiButtons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add"), gpiGroup);
    auto* remove = new QPushButton(QStringLiteral("Delete"), gpiGroup);
    gpiButtons->addWidget(add);
    gpiButtons->addWidget(remove);
    gpiButtons->addStretch();
    gpiLayout->addLayout(gpiButtons);
    (new QVBoxLayout(gpiPage))->addWidget(gpiGroup);
    connect(add, &QPushButton::clicked, this, &TfrmConfigure::AddRule);
    connect(remove, &QPushButton::clicked, this, &TfrmConfigure::DeleteRule);
    FTable->setItemDelegate(new TGPIRuleDelegate(FSources, FTable));
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::CurrentChanged
        | QAbstractItemView::EditKeyPressed);
    FTable->verticalHeader()->hide();
    FTable->horizontalHeader()->setStretchLastSection(true);

    FStack->addWidget(fontsPage);
    FStack->addWidget(gpiPage);
    FPages->addItem(QStringLiteral("Filters"));
    FStack->addWidget(CreateGlobalFiltersPage(*this));
    FPages->addItem(QStringLiteral("Accounts"));
    FStack->addWidget(FAccounts);
    auto* authorsPage = new TAuthorsPage(Moderation, this);
    FPages->addItem(QStringLiteral("Authors"));
    FStack->addWidget(authorsPage);
    connect(this, &QDialog::accepted, authorsPage, &TAuthorsPage::Apply);
    FControlApi = new TControlApiPage(this);
    FPages->addItem(QStringLiteral("Control API"));
    FStack->addWidget(FControlApi);
    connect(this, &QDialog::accepted, FControlApi, &TControlApiPage::Apply);
    auto* teamPage = new TTeamPage(this);
    FPages->addItem(QStringLiteral("Team"));
    FStack->addWidget(teamPage);
    connect(this, &QDialog::accepted, teamPage, &TTeamPage::Apply);
    auto* obsPage = new TObsPage(ObsLink, this);
    FPages->addItem(QStringLiteral("OBS"));
    FStack->addWidget(obsPage);
    connect(this, &QDialog::accepted, obsPage, &TObsPage::Apply);
    connect(FPages, &QListWidget::currentRowChanged, FStack, &QStackedWidget::setCurrentIndex);
    FPages->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* body = new QHBoxLayout;
    body->addWidget(FPages);
    body->addWidget(FStack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);

    connect(FFontSize, &QSpinBox::valueChanged, this, [this](int Value) {
        if (FConfig)
            FConfig->SetDefaultFontSize(Value);
    });
    connect(FAutoColors, &QCheckBox::toggled, this, [this](bool Value) {
        if (FConfig)
            FConfig->SetAutoAssignColors(Value);
    });
}

void TfrmConfigure::SetConfig(TgvConfigData* Config)
{
    FConfig = nullptr; // no write-backs while the controls are filled
    FFontSize->setValue(Config->DefaultFontSize());
    FAutoColors->setChecked(Config->AutoAssignColors());
    FConfig = Config;
    FAccounts->SetConfig(Config);
    FControlApi->SetConfig(Config);
    delete FModel;
    FModel = new TGPIRulesModel(Config, FSources, this);
    FTable->setModel(FModel);
    // The four columns fit the dialog's default size without a horizontal scroll bar.
    // "Action" takes the rest (its design width of 181 when the dialog has it).
    FTable->setColumnWidth(colBoard, 48);
    FTable->setColumnWidth(colPin, 48);
    FTable->setColumnWidth(colDataSource, 200);
}

void TfrmConfigure::AddRule()
{
    if (!FConfig)
        return;
    auto* rule = new TGPIItem;
    rule->SetBoard(1);
    rule->SetPin(1);
    rule->SetAction(gaToggleAutoPlay);
    rule->SetDataSource(FSources && FSources->Count() > 0 ? FSources->Item(0)->GUID() : QUuid());
    FConfig->AddGPIItem(rule);
    FModel->Reload();
}

void TfrmConfigure::DeleteRule()
{
    const QModelIndexList rows
        = FTable->selectionModel() ? FTable->selectionModel()->selectedRows() : QModelIndexList();
    if (!FConfig || rows.isEmpty())
        return;
    if (QMessageBox::warning(this, windowTitle(),
            QStringLiteral("Are you sure you want to delete this GPI Action?"),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    FConfig->RemoveGPIItem(FConfig->GPIItem(rows.first().row()));
    FModel->Reload();
}
