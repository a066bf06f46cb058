#pragma once
#include <QUuid>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class TModerationFilters;

// "Filtered": the posts the filters kept out of one data source, newest first, each with the rule
// that matched; "Release" puts the selected one into the source and lets it pass from then on.
class TFilteredView : public QWidget {
    Q_OBJECT
public:
    TFilteredView(TModerationFilters& Filters, const QUuid& Source, QWidget* Parent = nullptr);

    // Releases the selected post; false when none is selected or it could not be released.
    bool ReleaseSelected();

    QTreeWidget* listPosts() const { return FPosts; }
    QPushButton* btnRelease() const { return FRelease; }

private:
    void Fill();

    TModerationFilters& FFilters;
    QUuid FSource;
    QTreeWidget* FPosts;
    QPushButton* FRelease;
};
