#pragma once
#include "content/TContentItem.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <optional>

// The operator's approval decisions by item ID, so that a post a feed sends again, or sends after a
// restart, keeps its decision. Each decision is appended to "Approvals.csv" of the application
// folder at once (ID, decision, UTC time); loading keeps the last decision per ID of the last
// RetentionDays and writes the file anew when it dropped lines. Main thread only.
class TApprovalStore {
public:
    static constexpr int RetentionDays = 30;

    // Reads the file; a missing file gives no decisions, unreadable lines are skipped.
    void Load();
    // The last decision about ID (letter case ignored); none when there is none.
    std::optional<TApproval> Decision(const QString& ID) const;
    // Keeps and appends the decision; false (logged) when the file could not be written, the
    // decision still holds until the program ends.
    bool Record(const QString& ID, TApproval Decision);
    int Count() const { return int(FDecisions.size()); }

    static QString FileName();

private:
    struct TDecision {
        TApproval Approval;
        QDateTime When;
    };

    bool Rewrite();

    QHash<QString, TDecision> FDecisions;
    QFile FFile;
};
