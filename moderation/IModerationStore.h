#pragma once
#include "moderation/TAsRunLog.h"

#include <QDateTime>
#include <QString>

// One moderation decision as a seat of a show shares it: about an author (block, unblock, trust,
// untrust) or an item (approve, reject, release).
struct TModerationDecision {
    // Made by the deciding seat, so the same decision is never applied twice.
    QString Id;
    QString Seat;
    // UTC: the server's time for a decision made online, the seat's for one made offline.
    QDateTime Time;
    bool Offline = false;
    QString Kind;
    // The author's network and handle, or the item's network and ID.
    QString Network;
    QString Subject;
    // What it was about, for the record: the author as shown, or the item's text.
    QString Value;
    // Who decided at the seat: "operator", "control API", ...
    QString Who;

    // Decisions of one key replace each other (a block and an unblock of the same author).
    QString Key() const { return KeyOf(Kind, Network, Subject, Id); }
    static QString KeyOf(
        const QString& Kind, const QString& Network, const QString& Subject, const QString& Id = {});
    static bool IsAboutAuthor(const QString& Kind);
    bool IsAboutAuthor() const { return IsAboutAuthor(Kind); }
};

// Where the moderation keeps its decisions and as-run entries beyond this seat's own files (which
// it always writes itself, so one seat alone works as before). Main thread only.
class IModerationStore {
public:
    virtual ~IModerationStore() = default;
    // A decision made at this seat, already applied and written to its files.
    virtual void Keep(const TModerationDecision& Decision) = 0;
    // An entry of this seat's as-run log, already written to its file.
    virtual void KeepAsRun(const TAsRunEntry& Entry) = 0;
};
