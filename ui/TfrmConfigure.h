#pragma once
#include <QAbstractTableModel>
#include <QDialog>

class QCheckBox;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTableView;
class TAccountsPage;
class TControlApiPage;
class TDataSourceManager;
class TModeration;
class TgvConfigData;
class TObsLink;

// The GPI rules of a configuration as a table: "Board", "Pin", "Data Source", "Action".
class TGPIRulesModel : public QAbstractTableModel {
public:
    TGPIRulesModel(TgvConfigData* Config, TDataSourceManager* Sources, QObject* Parent);
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    void Reload();

private:
    TgvConfigData* FConfig;
    TDataSourceManager* FSources;
};

// "Tallis Configuration": edits a copy of the configuration (fonts and colours, GPI rules,
// accounts). The caller decides whether the copy is taken over.
class TfrmConfigure : public QDialog {
    Q_OBJECT
public:
    // Moderation (nullptr: none) for the authors page; ObsLink (not owned; none: no link runs) is what
    // the "OBS" page applies its settings to.
    TfrmConfigure(TDataSourceManager* Sources, TModeration* Moderation = nullptr, QWidget* Owner = nullptr,
        TObsLink* ObsLink = nullptr);

    // Binds the dialog to Config (not owned) and fills the controls.
    void SetConfig(TgvConfigData* Config);

    // Appends a rule: board 1, pin 1, toggle autoplay, the first data source.
    void AddRule();
    // Asks, then removes the selected rule.
    void DeleteRule();

    QListWidget* Pages() const { return FPages; }
    QSpinBox* spinFontSize() const { return FFontSize; }
    QTableView* GPITable() const { return FTable; }
    TGPIRulesModel* GPIModel() const { return FModel; }
    TAccountsPage* AccountsPage() const { return FAccounts; }

private:
    TDataSourceManager* FSources;
    TgvConfigData* FConfig = nullptr;
    QListWidget* FPages;
    QStackedWidget* FStack;
    QSpinBox* FFontSize;
    QCheckBox* FAutoColors;
    QTableView* FTable;
    TGPIRulesModel* FModel = nullptr;
    TAccountsPage* FAccounts;
    TControlApiPage* FControlApi = nullptr;
};
