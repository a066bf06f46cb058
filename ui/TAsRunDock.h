#pragma once
#include <QDate>
#include <QDockWidget>

class QDateTimeEdit;
class QTableView;
class TAsRunModel;

// The "As-Run" dock: today's entries of the as-run log, followed as they are written, and the
// export of a time range to a CSV file of the operator's choice. The day's file is read when the
// dock is first shown, not at start-up. Empty and idle without moderation running. Main thread
// only.
class TAsRunDock : public QDockWidget {
    Q_OBJECT
public:
    explicit TAsRunDock(QWidget* Parent = nullptr);
    ~TAsRunDock() override;

    QTableView* Table() const { return FTable; }
    TAsRunModel* Model() const { return FModel; }
    QDateTimeEdit* FromEdit() const { return FFrom; }
    QDateTimeEdit* ToEdit() const { return FTo; }
    // Writes the entries of the range the two edits give (from inclusive, to exclusive) to
    // FileName; false with Error set when it could not.
    bool ExportTo(const QString& FileName, QString& Error) const;
    // Asks for a file name, then exports; a failure is shown.
    void OnExport();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Shows the entries of the local day Day.
    void ShowDay(QDate Day);
    void OnAsRunEvent(int State, void* Data);

    TAsRunModel* FModel;
    QTableView* FTable;
    QDateTimeEdit* FFrom;
    QDateTimeEdit* FTo;
    // The day shown; invalid until the dock is first shown.
    QDate FDay;
};
