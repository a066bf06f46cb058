#pragma once
#include "moderation/TAuthorList.h"

#include <QWidget>

class QLineEdit;
class QTableWidget;
class TModeration;

// The "Authors" page of "Configure": the blocked and the trusted authors, each a table of network
// and handle with Add and Remove. Edits stay in the page until Apply, which the dialog's OK calls:
// the lists are replaced, a new block applies to every list at once and new trust approves the
// items of those authors that wait. Without moderation running the page is disabled.
class TAuthorsPage : public QWidget {
    Q_OBJECT
public:
    // Moderation (nullptr: none) must outlive the page.
    explicit TAuthorsPage(TModeration* Moderation, QWidget* Parent = nullptr);

    // Takes the edited lists over.
    void Apply();

    QTableWidget* Table(TAuthorList::TKind Kind) const
    {
        return Kind == TAuthorList::akBlocked ? FBlocked : FTrusted;
    }
    QLineEdit* NetworkEdit() const { return FNetwork; }
    QLineEdit* HandleEdit() const { return FHandle; }
    // Adds the author of the two edits to a list (nothing for an empty handle or one listed already).
    void AddAuthor(TAuthorList::TKind Kind);
    // Removes the selected rows of a list.
    void RemoveSelected(TAuthorList::TKind Kind);
    // The authors a table holds now.
    QList<TAuthor> Authors(TAuthorList::TKind Kind) const;

private:
    QWidget* CreateList(TAuthorList::TKind Kind, const QString& Caption);
    void Fill(QTableWidget* Table, const QList<TAuthor>& Authors);

    TModeration* FModeration;
    QTableWidget* FBlocked = nullptr;
    QTableWidget* FTrusted = nullptr;
    QLineEdit* FNetwork;
    QLineEdit* FHandle;
};
