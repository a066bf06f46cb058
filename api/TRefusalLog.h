#pragma once
#include <QHash>
#include <QString>

#include <functional>

// The log lines of refused authentications: the first refusal of a client is logged at once, the
// ones after it as one line a minute with their count, so that a guesser cannot fill the disk
// with log lines. Times are monotonic milliseconds from the caller. Main thread only.
class TRefusalLog {
public:
    static constexpr qint64 WindowMs = 60 * 1000;
    // The clients counted at most; refusals from more are summed in one line of their own.
    static constexpr int MaxClients = 4096;

    using TWriter = std::function<void(const QString& Line)>;
    // Writer: where the lines go; the program's log by default.
    explicit TRefusalLog(TWriter Writer = {});

    // A refusal of What ("GET /api/v1/sources (401)") from Client.
    void Refused(const QString& Client, const QString& What, qint64 NowMs);
    // Writes the counts of the minutes that are over; called about once a second.
    void Flush(qint64 NowMs);

private:
    struct TWindow {
        qint64 StartMs = 0;
        int Count = 0;
        QString Last;
    };
    void Summarise(const QString& Client, const TWindow& Window);

    TWriter FWriter;
    QHash<QString, TWindow> FWindows;
    TWindow FOthers;
};
