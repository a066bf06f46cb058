#pragma once
#include "ui/TfrmListPanel.h"

#include <QTimer>

class QAction;
class TDataSourceManager;
class TLiveDataSource;

// The "Data Sources" panel: lists the live data sources and adds, edits, deletes, opens and
// renames them. Every command writes "Sources.xml" as the operator expects it to be kept.
class TfrmDataSources : public TfrmListPanel {
    Q_OBJECT
public:
    explicit TfrmDataSources(TDataSourceManager* Manager, QWidget* Parent = nullptr);

    QAction* actionEdit = nullptr;
    QAction* actionFilters = nullptr;

    void Add();
    void Edit();
    // The selected source's filters and what they dropped.
    void EditFilters();
    TLiveDataSource* SelectedSource() const;

    int ObjectCount() const override;
    // Columns by number: the list shows "Health" and "Scene" next to the name.
    enum { colNumber, colName, colType, colDescription, colScene, colHealth, colPending };
    QString CellText(int Row, int Column) const override;
    // The health column's lamp and reason, the scene column's hint.
    QVariant CellData(int Row, int Column, int Role) const override;
    // Repaints the scene, health and pending columns (health grows late with time alone, and
    // posts arrive and are decided on without an event of the source list).
    void RefreshStatus();
    void StoreCell(int Row, int Column, const QString& Value) override;

protected:
    void Open() override;
    void DeleteSelected() override;
    bool IsCountEvent(int State) const override;

private:
    TDataSourceManager* FManager;
    QTimer FStatusTimer;
};
