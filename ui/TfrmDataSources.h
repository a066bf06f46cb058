#pragma once
#include "ui/TfrmListPanel.h"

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

    void Add();
    void Edit();
    TLiveDataSource* SelectedSource() const;

    int ObjectCount() const override;
    QString CellText(int Row, int Column) const override;
    void StoreCell(int Row, int Column, const QString& Value) override;

protected:
    void Open() override;
    void DeleteSelected() override;
    bool IsCountEvent(int State) const override;

private:
    TDataSourceManager* FManager;
};
