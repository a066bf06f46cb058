/*
 * Checks how ReadRateLimit turns a status and raw headers into the requests left and the moment a
 * pause ends. One table covers the header spellings of several services, and each row is read
 * against the same fixed time, so no clock or network is involved.
 */
#include "networks/RateLimit.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A Remaining of -1 means that no header gave a number.
struct TCase {
    const char* Service;
    int Status;
    TRawHeaders Headers;
    qint64 Remaining;
    // Seconds after Now that the wait ends; -1 for no wait.
    qint64 WaitSeconds;
};

} // namespace

TEST(RateLimit, ReadsTheHeadersOfEveryNetwork)
{
    const QDateTime now(QDate(2024, 10, 16), QTime(18, 0, 0), QTimeZone::utc());
    const QByteArray inFiveMinutes = QByteArray::number(now.addSecs(300).toSecsSinceEpoch());
    // A reset may be an ISO date, a Unix time or plain seconds: 18:05 is 300 seconds after 18:00,
    // and "90" is 90. A spent quota starts a wait even with status 200, while 12 left or a past
    // reset starts none. A bare 429 waits 60 seconds.
    const TCase cases[] = {
        { "Mastodon, spent", 200,
            { { "X-RateLimit-Limit", "300" }, { "X-RateLimit-Remaining", "0" },
                { "X-RateLimit-Reset", "2024-10-16T18:05:00.000Z" } },
            0, 300 },
        { "Mastodon, left", 200,
            { { "X-RateLimit-Remaining", "12" }, { "X-RateLimit-Reset", "2024-10-16T18:05:00.000Z" } }, 12,
            -1 },
        { "X, 429", 429, { { "x-rate-limit-remaining", "0" }, { "x-rate-limit-reset", inFiveMinutes } }, 0,
            300 },
        { "Bluesky, 429", 429, { { "ratelimit-remaining", "0" }, { "ratelimit-reset", inFiveMinutes } }, 0,
            300 },
        { "draft, seconds", 200, { { "RateLimit-Remaining", "0" }, { "RateLimit-Reset", "90" } }, 0, 90 },
        { "Retry-After seconds", 503, { { "Retry-After", "120" } }, -1, 120 },
        { "Retry-After date", 429, { { "Retry-After", "Wed, 16 Oct 2024 18:10:00 GMT" } }, -1, 600 },
        { "429 alone", 429, {}, -1, 60 },
        { "nothing said", 200, {}, -1, -1 },
        { "reset in the past", 200,
            { { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", "2024-10-16T17:00:00Z" } }, 0, -1 },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Service);
        const TRateLimit limit = ReadRateLimit(item.Headers, item.Status, now);
        EXPECT_EQ(limit.Remaining, item.Remaining);
        // No wait is an invalid Until, not one equal to now.
        if (item.WaitSeconds < 0)
            EXPECT_FALSE(limit.Until.isValid()) << limit.Until.toString(Qt::ISODate).toStdString();
        else
            EXPECT_EQ(now.secsTo(limit.Until), item.WaitSeconds);
    }
}
