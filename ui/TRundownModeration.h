#pragma once
#include <QDateTime>
#include <QObject>

#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class TBaseDataSource;
class TContentItem;
class TModeration;
class TfrmRundown;

// The moderation side of a rundown: the commands Approve (A), Reject (R), Block Author (B),
// Trust Author and "Show rejected" for the selected rows; the "Require approval" box of a live
// source's setup; the status line with the counts of pending, approved and rejected items and the
// reason of the last refused take. Rejected rows stay hidden until "Show rejected" is on. Without
// moderation running the commands and the line stay hidden. Main thread only.
class TRundownModeration : public QObject {
    Q_OBJECT
public:
    // Moderation (nullptr: none) must outlive it.
    TRundownModeration(TfrmRundown* Rundown, TModeration* Moderation);
    ~TRundownModeration() override;

    // The rundown shows Source now (nullptr for none).
    void SourceChanged(TBaseDataSource* Source);
    // Appends the commands to the item menu.
    void AddToMenu(QMenu* Menu);
    // Before the operator plays Item: an item that is not approved asks once whether to approve
    // and play it. False when the operator said no.
    bool ConfirmPlay(TContentItem* Item);
    // Hides the rejected rows (unless shown) and counts the items again.
    void UpdateRows();

    QLabel* StatusLine() const { return lblModeration; }
    QCheckBox* RequireApprovalBox() const { return cbRequireApproval; }
    bool ShowRejected() const;

    void OnApprove();
    void OnReject();
    void OnBlockAuthor();
    void OnTrustAuthor();

private:
    // Applies an approve or reject to every selected item, then selects the next pending one.
    void DecideSelected(void (TModeration::*Decide)(TBaseDataSource&, TContentItem&, const QString&));
    // The ID of the first pending shown row after the last selected one, going round, skipping
    // the rows for which Leaves is true; empty when there is none. An ID outlives a removal.
    QString NextPendingID(const std::function<bool(const TContentItem&)>& Leaves) const;
    // Makes the item ID the only selected row; nothing when it has gone.
    void SelectID(const QString& ID);
    void OnGatesEvent(int State, void* Data);
    void UpdateStatusLine();

    TfrmRundown* FRundown;
    TModeration* FModeration;
    TBaseDataSource* FSource = nullptr;
    int FPending = 0;
    int FApproved = 0;
    int FRejected = 0;
    // The reason of the last refused take of this rundown's source, shown for a while.
    QString FRefusal;
    QDateTime FRefusalTime;

    QAction* actionApprove;
    QAction* actionReject;
    QAction* actionBlockAuthor;
    QAction* actionTrustAuthor;
    QAction* actionShowRejected;
    QCheckBox* cbRequireApproval;
    QLabel* lblModeration;
};
