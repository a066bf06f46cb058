/*
 * Works out from an answer's headers and status how long a service wants the next request to wait.
 * HeaderValue finds a header under any of its spellings, ReadTime turns the value into a UTC time,
 * and ReadRateLimit weighs the results against Now.
 */
#include "networks/RateLimit.h"

#include <QLocale>
#include <QTimeZone>

namespace {

// The order of Names decides, not that of the headers: the first name that is present wins.
QByteArray HeaderValue(const TRawHeaders& Headers, std::initializer_list<const char*> Names)
{
    for (const char* name : Names)
        for (const auto& header : Headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return header.second.trimmed();
    return {};
}

// A time given as Unix seconds, seconds from Now, an ISO 8601 time or an HTTP date.
QDateTime ReadTime(const QByteArray& Value, const QDateTime& Now)
{
    if (Value.isEmpty())
        return {};
    bool number = false;
    const double seconds = Value.toDouble(&number);
    // "120" means two minutes after Now, while a value from 1e9 up is taken as Unix seconds.
    if (number) {
        if (seconds < 0)
            return {};
        // Nothing waits a billion seconds: such a number is a Unix time.
        return seconds >= 1e9 ? QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc())
                              : Now.addMSecs(qint64(seconds * 1000));
    }
    const QString text = QString::fromLatin1(Value);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!time.isValid())
        time = QLocale::c().toDateTime(
            text.section(QLatin1Char(','), 1).trimmed().chopped(4), QStringLiteral("dd MMM yyyy HH:mm:ss"));
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.isValid() ? time.toUTC() : QDateTime();
}

} // namespace

TRateLimit ReadRateLimit(const TRawHeaders& Headers, int Status, const QDateTime& Now, int DefaultWaitSeconds)
{
    TRateLimit limit;
    bool known = false;
    const qint64 remaining
        = HeaderValue(Headers, { "x-ratelimit-remaining", "x-rate-limit-remaining", "ratelimit-remaining" })
              .toLongLong(&known);
    // A missing or non-numeric value leaves -1, which must not be mistaken for 0, nothing
    // remaining.
    if (known)
        limit.Remaining = remaining;
    limit.Reset = ReadTime(
        HeaderValue(Headers, { "x-ratelimit-reset", "x-rate-limit-reset", "ratelimit-reset" }), Now);
    const QDateTime retry = ReadTime(HeaderValue(Headers, { "retry-after" }), Now);
    // A Retry-After still ahead wins; a past one is ignored. With 0 remaining and a reset of "30",
    // Until is 30 seconds after Now even when the status is not 429.
    if (retry.isValid() && retry > Now)
        limit.Until = retry;
    else if ((limit.Remaining == 0 || Status == 429) && limit.Reset.isValid() && limit.Reset > Now)
        limit.Until = limit.Reset;
    else if (Status == 429)
        limit.Until = Now.addSecs(DefaultWaitSeconds);
    return limit;
}
