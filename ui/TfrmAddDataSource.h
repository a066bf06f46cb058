#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class TDataSourceFactory;
class TDataSourceManager;

// "Add Data Source": picks the feed factory of a new data source.
class TfrmAddDataSource : public QDialog {
    Q_OBJECT
public:
    // The factory of the selected row when closed with OK, else nullptr; AutoRefresh (when
    // given) receives the state of "Refresh automatically".
    static TDataSourceFactory* Execute(
        TDataSourceManager* Manager, QWidget* Owner = nullptr, bool* AutoRefresh = nullptr);

    TfrmAddDataSource(TDataSourceManager* Manager, QWidget* Owner = nullptr);
    QTreeWidget* List() const { return FList; }
    QPushButton* OKButton() const { return FOK; }
    TDataSourceFactory* SelectedFactory() const;

private:
    // Sizes the list to show every row and every description in full.
    void FitListToRows();

    TDataSourceManager* FManager;
    QTreeWidget* FList;
    QPushButton* FOK;
    QCheckBox* FAutoRefresh;
};
