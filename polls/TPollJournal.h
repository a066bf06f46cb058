#pragma once
#include "polls/TPollCount.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <initializer_list>

// The record of one poll's votes on disk, one line per change, appended as the votes arrive and
// handed to the system at the end of each batch, so a restart mid-poll keeps the counts and who
// voted. Replaying it rebuilds the count and whether the poll is open. Main thread only.
class TPollJournal {
public:
    struct TState {
        bool Open = false;
        // When an open poll closes by itself; invalid for no closing time.
        QDateTime ClosesAt;
    };

    TPollJournal() = default;
    ~TPollJournal();

    // Reads FileName into Count (whose options are set) and State, then keeps the file open for
    // appending; a damaged line is skipped and logged. False when the file cannot be written (logged).
    bool Open(const QString& FileName, TPollCount& Count, TState& State);
    bool IsOpen() const { return FFile.isOpen(); }

    void Opened(const QDateTime& ClosesAt);
    void Closed();
    // Empties the file: a reset poll starts from nothing.
    void Reset();
    void Cast(const TPollCount::TVote& Vote);
    void TakenBack(const QString& VoterKey);
    // Hands what was appended to the system.
    void Flush();

private:
    static QByteArray Line(const char* Kind, std::initializer_list<QString> Fields);
    static QByteArray VoteLine(const TPollCount::TVote& Vote);
    void Write(const char* Kind, std::initializer_list<QString> Fields);
    void WriteLine(const QByteArray& Text);
    // Replaces the file with the state and the votes as they stand (atomically: a failure keeps it).
    void Rewrite(const TPollCount& Count, const TState& State);

    QFile FFile;
    bool FFailed = false;
};
