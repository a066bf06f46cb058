#pragma once
#include <QDialog>
#include <QUuid>

class QTabWidget;
class TFilteredView;
class TFiltersEditor;
class TModerationFilters;

// "Filters of <source>": the source's own filters (on top of the global ones) and its "Filtered"
// list. OK takes the filters over and saves them; entries that cannot be used are named.
class TfrmSourceFilters : public QDialog {
    Q_OBJECT
public:
    TfrmSourceFilters(
        TModerationFilters& Filters, const QUuid& Source, const QString& Name, QWidget* Parent = nullptr);

    // Takes the edited filters over and saves them; the problems of the new list, if any.
    QStringList Apply();

    TFiltersEditor* Editor() const { return FEditor; }
    TFilteredView* FilteredView() const { return FFiltered; }

private:
    TModerationFilters& FFilters;
    QUuid FSource;
    QTabWidget* FTabs;
    TFiltersEditor* FEditor;
    TFilteredView* FFiltered;
};

// Takes the global filters of the Configure dialog's page over and saves them; the problems of the
// new list, if any.
QStringList ApplyGlobalFilters(TModerationFilters& Filters, const TFiltersEditor& Editor);
// The "Filters" page of the Configure dialog: the global filters, taken over when Dialog is accepted.
TFiltersEditor* CreateGlobalFiltersPage(QDialog& Dialog);
