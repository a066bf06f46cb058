#pragma once
#include <QDate>
#include <QDockWidget>

class QComboBox;
class QDateTimeEdit;
class QTableView;
class TModeration;
class TAsRunModel;

// The "As-Run" dock: today's entries of the as-run log, followed as they are written, and the
// export of a time range to a CSV file of the operator's choice; on a team, every seat's entries
// of the range instead, from the team database, exported with the seat of each. The day's file is read when
// the dock is first shown, not at start-up. Empty and idle without moderation running. Main thread only.
class TAsRunDock : public QDockWidget {
    Q_OBJECT
public:
    // Moderation (nullptr: none) must outlive the dock.
    explicit TAsRunDock(TModeration* Moderation, QWidget* Parent = nullptr);
    ~TAsRunDock() override;

    QTableView* Table() const { return FTable; }
    TAsRunModel* Model() const { return FModel; }
    QDateTimeEdit* FromEdit() const { return FFrom; }
    QDateTimeEdit* ToEdit() const { return FTo; }
    // "This seat" or "Every seat" of the team (the range read from the team database).
    QComboBox* ScopeBox() const { return FScope; }
    bool EverySeat() const;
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
    // Shows this seat's day, or every seat's entries of the range.
    void ShowScope();

    TModeration* FModeration;
    TAsRunModel* FModel;
    QTableView* FTable;
    QDateTimeEdit* FFrom;
    QDateTimeEdit* FTo;
    QComboBox* FScope;
    // The day shown; invalid until the dock is first shown.
    QDate FDay;
};
