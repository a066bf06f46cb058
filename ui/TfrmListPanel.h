#pragma once
#include <QAbstractTableModel>
#include <QWidget>

class QAction;
class QGroupBox;
class QFrame;
class QMenu;
class QToolBar;
class QTreeView;
class TEventLinks;
class TfrmListPanel;

// The rows of a list panel, read from the panel's manager on demand; the panel keeps no copy.
class TListPanelModel : public QAbstractTableModel {
public:
    // Owned by Panel.
    explicit TListPanelModel(TfrmListPanel* Panel);
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    // Takes the manager's current count and repaints.
    void Refresh();

private:
    TfrmListPanel* FPanel;
    int FRowCount = 0;
};

// The common frame of the data sources and playlists panels: a main panel with a group box, a
// toolbar, the list and its context menu ("Open", "Rename", "Delete"). The manager's add and delete
// events post a refresh (event 1125) to the panel. Main thread only.
class TfrmListPanel : public QWidget {
    Q_OBJECT
public:
    // The refresh event number (the window message number of old).
    static constexpr int RefreshMessage = 1125;

    struct TColumn {
        QString Caption;
        int Width;
        bool Editable;
    };

    // The panel that the main window moves into its dock panel.
    QFrame* MainPanel() const { return FMainPanel; }
    QTreeView* List() const { return FList; }
    TListPanelModel* Model() const { return FModel; }
    // The row of the current selection, or -1.
    int SelectedRow() const;
    void SelectRow(int Row);

    QAction* actionAdd = nullptr;
    QAction* actionDelete = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionRename = nullptr;

    // What a concrete panel tells its model.
    virtual int ObjectCount() const = 0;
    virtual QString CellText(int Row, int Column) const = 0;
    // A cell's other roles (decoration, tool tip); nothing by default.
    virtual QVariant CellData(int Row, int Column, int Role) const
    {
        (void)Row;
        (void)Column;
        (void)Role;
        return QVariant();
    }
    // Stores an edited cell (already trimmed where the column asks for it).
    virtual void StoreCell(int Row, int Column, const QString& Value) = 0;
    const QList<TColumn>& Columns() const { return FColumns; }

protected:
    TfrmListPanel(
        const QString& Caption, const QList<TColumn>& Columns, TEventLinks* ManagerLinks, QWidget* Parent);
    ~TfrmListPanel() override;
    bool event(QEvent* Event) override;
    // Adds a toolbar button for Action.
    void AddToolButton(QAction* Action);
    // The delete question (warning, Yes and No) over the main panel; true for Yes.
    bool ConfirmDelete(const QString& Question);
    virtual void Open() = 0;
    virtual void DeleteSelected() = 0;
    // Manager event codes that change the row count.
    virtual bool IsCountEvent(int State) const = 0;

private:
    void OnManagerEvent(int State, void* Data);
    void Rename();

    QList<TColumn> FColumns;
    TEventLinks* FManagerLinks;
    QFrame* FMainPanel;
    QGroupBox* FGroup;
    QToolBar* FToolBar;
    QTreeView* FList;
    TListPanelModel* FModel;
    QMenu* FPopup;
};
