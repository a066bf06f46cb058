#pragma once
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <deque>

// Slows down a client that keeps presenting wrong tokens, whichever way in it uses: the first
// FreeFailures cost nothing, each one after doubles the wait before any answer to it, up to
// MaxDelayMs. A client is its IPv4 address or its IPv6 /64, as one host there holds a whole /64.
// A client that stays quiet for ForgetAfterMs, or presents the right token, starts afresh. Beyond
// GlobalFailuresPerSecond failures from all clients together, a client that has failed is not
// heard until the second is over; a client that has not failed is never held back. Times are monotonic
// milliseconds from the caller. Main thread only.
class TAuthThrottle {
public:
    static constexpr int FreeFailures = 3;
    static constexpr int FirstDelayMs = 250;
    static constexpr int MaxDelayMs = 8000;
    static constexpr qint64 ForgetAfterMs = 10 * 60 * 1000;
    static constexpr int GlobalFailuresPerSecond = 20;
    // The clients remembered at most; the quietest goes first when more fail.
    static constexpr int MaxAddresses = 4096;

    // The client an address belongs to: the address, or its /64 for IPv6.
    static QString ClientOf(const QHostAddress& Address);

    // How long to hold back the answer to a request from Client now.
    int DelayMs(const QString& Client, qint64 NowMs) const;
    // The failures from everywhere reached the global bound: Client, which has failed before, is
    // not heard until the second is over.
    bool Refuses(const QString& Client, qint64 NowMs) const;
    void Failed(const QString& Client, qint64 NowMs);
    void Succeeded(const QString& Client) { FFailures.remove(Client); }

private:
    struct TRecord {
        int Failures = 0;
        qint64 LastMs = 0;
    };
    const TRecord* Recent(const QString& Client, qint64 NowMs) const;
    bool GlobalBoundReached(qint64 NowMs) const;

    QHash<QString, TRecord> FFailures;
    // The times of the last GlobalFailuresPerSecond failures from everywhere.
    std::deque<qint64> FRecentFailures;
};
