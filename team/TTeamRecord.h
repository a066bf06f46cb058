#pragma once
#include "moderation/IModerationStore.h"

#include <QByteArray>
#include <QMetaType>

#include <optional>
#include <variant>

// What a seat writes to the team database: a decision or an entry of its as-run log, under an ID
// of the seat's making, so a record written twice (after a crash between the write and its
// confirmation) is stored once.
struct TTeamRecord {
    QString Id;
    QString Seat;
    // The seat's clock when it was made.
    QDateTime Made;
    // Made while the database could not be reached.
    bool Offline = false;
    std::variant<TModerationDecision, TAsRunEntry> Content;

    const TModerationDecision* Decision() const { return std::get_if<TModerationDecision>(&Content); }
    const TAsRunEntry* AsRun() const { return std::get_if<TAsRunEntry>(&Content); }

    // One line of the journal (JSON, no line break).
    QByteArray ToLine() const;
    // The record of a line; none when it is none (a line cut by a crash).
    static std::optional<TTeamRecord> FromLine(const QByteArray& Line);
};

// One row of the show's as-run record: which seat and what.
struct TTeamAsRunRow {
    QString Seat;
    TAsRunEntry Entry;
};

Q_DECLARE_METATYPE(TTeamRecord)
Q_DECLARE_METATYPE(TModerationDecision)
