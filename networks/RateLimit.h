#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>

// What a service's answer says about its rate limit, read from the headers every network uses:
// "X-RateLimit-*" (Mastodon), "x-rate-limit-*" (X), "RateLimit-*" (Bluesky and the IETF draft),
// and "Retry-After". A reset time may be Unix seconds, seconds from now, an ISO 8601 time or an
// HTTP date; Retry-After seconds from now or an HTTP date.
struct TRateLimit {
    // Requests left in the current window; -1 when the answer does not say.
    qint64 Remaining = -1;
    // When the window starts afresh (UTC); invalid when the answer does not say.
    QDateTime Reset;
    // When the next request may go: Retry-After, else the reset time once nothing remains; invalid
    // when the service sets no wait.
    QDateTime Until;
};

using TRawHeaders = QList<QPair<QByteArray, QByteArray>>;

// Reads the limit from an answer's Headers, received at Now (UTC). A 429 status without any time
// waits DefaultWaitSeconds.
TRateLimit ReadRateLimit(
    const TRawHeaders& Headers, int Status, const QDateTime& Now, int DefaultWaitSeconds = 60);
