#pragma once
#include "content/TContentItem.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class TListFileSaver;
class TSaveStatus;

// The operator's approval decisions by item ID, so that a post a feed sends again, or sends after a
// restart, keeps its decision. Each decision is appended to "Approvals.csv" of the application
// folder at once (ID, decision, UTC time); loading keeps the last decision per ID of the last
// RetentionDays and writes the file anew when it dropped lines. A damaged file is moved aside
// (TUnreadableFiles) and a decision that cannot be read counts as a rejection, so the post stays
// off air until the operator decides again. When a decision cannot be appended, the whole file is
// written anew in the background until the disk takes it. Main thread only.
class TApprovalStore {
public:
    static constexpr int RetentionDays = 30;

    // Status may be nullptr (the saver then logs on its own).
    explicit TApprovalStore(TSaveStatus* Status = nullptr);
    // Writes decisions still waiting for the disk.
    ~TApprovalStore();

    // Reads the file; a missing file gives no decisions.
    void Load();
    // The last decision about ID (letter case ignored); none when there is none.
    std::optional<TApproval> Decision(const QString& ID) const;
    // Keeps the decision and writes it; false when it is not on disk yet (it holds all the same
    // and is written when the disk takes it).
    bool Record(const QString& ID, TApproval Decision);
    int Count() const { return int(FDecisions.size()); }
    // Writes the file anew; it tells whether decisions wait for the disk, and why.
    TListFileSaver& Saver() { return *FSaver; }

    static QString FileName();

private:
    struct TDecision {
        TApproval Approval;
        QDateTime When;
    };

    QByteArray Content() const;
    // The file could not be appended to: it is written anew, with every decision, in the background.
    void RewriteLater(const QString& Reason);

    QHash<QString, TDecision> FDecisions;
    QFile FFile;
    std::unique_ptr<TListFileSaver> FSaver;
};
