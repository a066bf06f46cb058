#pragma once
#include <QHash>
#include <QString>

// Slows down an address that keeps presenting wrong tokens: the first FreeFailures cost nothing,
// each one after doubles the wait before any answer to that address, up to MaxDelayMs. An address
// that stays quiet for ForgetAfterMs, or presents the right token, starts afresh. Times are
// monotonic milliseconds from the caller. Main thread only.
class TAuthThrottle {
public:
    static constexpr int FreeFailures = 3;
    static constexpr int FirstDelayMs = 250;
    static constexpr int MaxDelayMs = 8000;
    static constexpr qint64 ForgetAfterMs = 10 * 60 * 1000;
    // The addresses remembered at most; the quietest goes first when more fail.
    static constexpr int MaxAddresses = 4096;

    // How long to hold back the answer to a request from Address now.
    int DelayMs(const QString& Address, qint64 NowMs) const;
    void Failed(const QString& Address, qint64 NowMs);
    void Succeeded(const QString& Address) { FFailures.remove(Address); }

private:
    struct TRecord {
        int Failures = 0;
        qint64 LastMs = 0;
    };
    QHash<QString, TRecord> FFailures;
};
