/*
 * Builds the frame shared by the list panels: a group box with toolbar, a flat list, its context
 * menu and the shortcuts, leaving the content to virtual methods of the concrete panel. The model
 * stores only a row count and asks the panel for each cell as the view draws it. Manager events
 * reach OnManagerEvent, which posts a message to the panel; its delivery in event() makes the
 * model take the new count. A concrete panel must call Refresh on the model once its own members
 * are set, since the base constructor cannot ask for the count.
 */
#include "ui/TfrmListPanel.h"

#include "foundation/TEventLinks.h"
#include "ui/TViewTheme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TListPanelModel::TListPanelModel(TfrmListPanel* Panel)
    : QAbstractTableModel(Panel)
    , FPanel(Panel)
{
}

// Returns the count taken at the last Refresh, not the manager's live one: a view must see the
// count change only inside a model reset. A valid parent has no children, which keeps the tree
// view flat.
int TListPanelModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FRowCount;
}

int TListPanelModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : int(FPanel->Columns().size());
}

// The live count is checked too, because the manager may have shrunk since the last Refresh. If
// three rows are shown and one object is deleted, row 2 fails 2 >= 2 and comes back empty instead
// of reaching past the manager's end.
QVariant TListPanelModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FPanel->ObjectCount())
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Column 0 is the running number, made here from the row, so row 0 shows "1" and CellText
        // is never asked for that column.
        return Index.column() == 0 ? QString::number(Index.row() + 1)
                                   : FPanel->CellText(Index.row(), Index.column());
    case Qt::TextAlignmentRole:
        return Index.column() == 0 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return TViewTheme::Instance()->Surface(QColor(0xC2, 0xC2, 0xC2));
    default:
        return FPanel->CellData(Index.row(), Index.column(), Role);
    }
}

// Reports success and a changed cell even if StoreCell ignored the column; the view then simply
// reads the stored text again.
bool TListPanelModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= FPanel->ObjectCount())
        return false;
    FPanel->StoreCell(Index.row(), Index.column(), Value.toString());
    emit dataChanged(Index, Index);
    return true;
}

Qt::ItemFlags TListPanelModel::flags(const QModelIndex& Index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(Index);
    if (Index.isValid() && FPanel->Columns().value(Index.column()).Editable)
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant TListPanelModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return FPanel->Columns().value(Section).Caption;
    return QVariant();
}

// A full reset: the view drops its selection, its current cell and any open editor.
void TListPanelModel::Refresh()
{
    beginResetModel();
    FRowCount = FPanel->ObjectCount();
    endResetModel();
}

// ManagerLinks may be null, in which case nothing refreshes the list by itself. Otherwise it must
// outlive the panel, as the destructor uses it to unsubscribe.
TfrmListPanel::TfrmListPanel(
    const QString& Caption, const QList<TColumn>& Columns, TEventLinks* ManagerLinks, QWidget* Parent)
    : QWidget(Parent)
    , FColumns(Columns)
    , FManagerLinks(ManagerLinks)
    , FMainPanel(new QFrame(this))
    , FGroup(new QGroupBox(Caption, FMainPanel))
    , FToolBar(new QToolBar(FGroup))
    , FList(new QTreeView(FGroup))
    , FModel(new TListPanelModel(this))
    , FPopup(new QMenu(this))
{
    FMainPanel->setObjectName(QStringLiteral("pnlMain"));
    TViewTheme* theme = TViewTheme::Instance();
    theme->FollowSheet(FMainPanel, [](const TViewTheme& Theme) {
        return QStringLiteral("QFrame#pnlMain { background: %1; }")
            .arg(Theme.Surface(QColor(0xA6, 0xA6, 0xA6)).name());
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(FMainPanel);
    auto* panelLayout = new QVBoxLayout(FMainPanel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    panelLayout->addWidget(FGroup);
    auto* groupLayout = new QVBoxLayout(FGroup);
    groupLayout->addWidget(FToolBar);
    groupLayout->addWidget(FList);

    // The model goes in before the column widths: the header gets its sections from the model, and
    // widths for sections that do not exist would be lost.
    FList->setModel(FModel);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is left out of the edit triggers because it opens the row.
    FList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    FList->setTextElideMode(Qt::ElideRight);
    theme->FollowSheet(FList, [](const TViewTheme& Theme) {
        return QStringLiteral("QTreeView { background: %1; }")
            .arg(Theme.Surface(QColor(0xB4, 0xB4, 0xB4)).name());
    });
    for (int i = 0; i < FColumns.size(); ++i)
        FList->setColumnWidth(i, FColumns[i].Width);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
    // the list, whose header would shift the menu.
    connect(FList, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& At) { FPopup->popup(FList->viewport()->mapToGlobal(At)); });
    connect(FList, &QTreeView::doubleClicked, this, [this] { Open(); });

    // This action is left unconnected here, unlike the other three: the concrete panel decides
    // what adding means.
    actionAdd = new QAction(QStringLiteral("Add..."), this);
    actionDelete = new QAction(QStringLiteral("Delete..."), this);
    actionDelete->setShortcut(QKeySequence::Delete);
    // The key works only while the focus is inside the widget that holds the action. This keeps
    // Delete and F2 from being ambiguous when two list panels are docked in one window.
    actionDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actionOpen = new QAction(QStringLiteral("Open"), this);
    actionRename = new QAction(QStringLiteral("Rename"), this);
    actionRename->setShortcut(QKeySequence(Qt::Key_F2));
    actionRename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The main window docks the main panel while this form stays hidden: the keys belong to the
    // panel, so they work wherever it lives.
    FMainPanel->addAction(actionDelete);
    FMainPanel->addAction(actionRename);
    connect(actionOpen, &QAction::triggered, this, [this] { Open(); });
    connect(actionRename, &QAction::triggered, this, [this] { Rename(); });
    connect(actionDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
    FPopup->addAction(actionOpen);
    FPopup->addAction(actionRename);
    FPopup->addSeparator();
    FPopup->addAction(actionDelete);

    if (FManagerLinks)
        FManagerLinks->Add(TEventLink::Of<&TfrmListPanel::OnManagerEvent>(this));
}

// Unsubscribing comes first, so no manager event can reach a panel that is being taken apart.
TfrmListPanel::~TfrmListPanel()
{
    if (FManagerLinks)
        FManagerLinks->Remove(TEventLink::Of<&TfrmListPanel::OnManagerEvent>(this));
    // The model reads this class's members, which are gone before QWidget's destructor hides the
    // view (the view may also live on in a dock that took the main panel): the model goes first.
    delete FModel;
}

void TfrmListPanel::AddToolButton(QAction* Action)
{
    // A tool button would drop the caption's trailing "...", which tells that a question or a
    // dialog follows.
    Action->setIconText(Action->text());
    FToolBar->addAction(Action);
}

bool TfrmListPanel::ConfirmDelete(const QString& Question)
{
    return QMessageBox::warning(FMainPanel, QApplication::applicationDisplayName(), Question,
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Reads the selection, not the current cell, since a cell can be current without its row being
// selected.
int TfrmListPanel::SelectedRow() const
{
    const QModelIndexList rows = FList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Makes the row both current, for the keyboard, and selected, for SelectedRow. A row out of range
// gives an invalid index and leaves nothing selected.
void TfrmListPanel::SelectRow(int Row)
{
    FList->setCurrentIndex(FModel->index(Row, 0));
    FList->selectionModel()->select(
        FModel->index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Nothing is read here, as the manager may still be in the middle of its change. The count is
// taken when the event loop delivers the message, so after three additions in a row each of the
// three refreshes sees the final count. Qt discards messages still waiting when the panel is
// destroyed.
void TfrmListPanel::OnManagerEvent(int State, void*)
{
    if (IsCountEvent(State))
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RefreshMessage)));
}

// 1125 lies above QEvent::User (1000), the range Qt leaves to applications, so it cannot clash
// with one of Qt's own events.
bool TfrmListPanel::event(QEvent* Event)
{
    if (Event->type() == QEvent::Type(RefreshMessage)) {
        FModel->Refresh();
        return true;
    }
    return QWidget::event(Event);
}

void TfrmListPanel::Rename()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The name is the second column in both panels.
    const QModelIndex cell = FModel->index(row, 1);
    FList->setCurrentIndex(cell);
    FList->edit(cell);
}
