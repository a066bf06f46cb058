/*
 * Records the outcome of each refresh and derives a state and an operator's line from it on
 * demand. The reports overwrite the stored facts and raise the revision; no state is stored,
 * because lateness and the end of a rate limit depend on the time passed to StateAt. Describe
 * builds on StateAt, so the text and the state agree for the same arguments.
 */
#include "feeds/TFeedHealth.h"

bool TFeedHealth::ReportSuccess(int Items, const QDateTime& At)
{
    // Taken before the fields below are reset, as it compares against the previous outcome.
    // FLastError is left as it was.
    const bool changed = FFailureKind != ffNone || FRateLimitedUntil.isValid();
    FLastSuccess = At;
    FItemsInLastAnswer = Items;
    FFailureKind = ffNone;
    FConsecutiveFailures = 0;
    FRateLimitedUntil = QDateTime();
    FRateLimitReason.clear();
    ++FRevision;
    return changed;
}

bool TFeedHealth::ReportFailure(TFeedFailure Kind, const QString& Reason, const QDateTime& At)
{
    // The details of one kind of failure vary from try to try (bytes received, seconds waited):
    // only a new kind is news, or another answer of the service (401 after 404).
    const bool changed = FFailureKind != Kind || FRateLimitedUntil.isValid()
        || (Kind == ffHttpStatus && Reason != FLastError);
    // ffNone would make StateAt see no failure at all, so a failure reported with it is stored as
    // ffOther.
    FFailureKind = Kind == ffNone ? ffOther : Kind;
    FLastError = Reason;
    FLastFailure = At;
    ++FConsecutiveFailures;
    // A failure ends a running rate limit too; otherwise StateAt would go on showing the limit
    // instead of the failure.
    FRateLimitedUntil = QDateTime();
    FRateLimitReason.clear();
    ++FRevision;
    return changed;
}

bool TFeedHealth::ReportRateLimited(const QDateTime& Until, const QString& Reason)
{
    // A new end time with the same reason is not news. A limit whose time has passed still counts
    // as known until a success or failure clears it.
    const bool changed = !FRateLimitedUntil.isValid() || FRateLimitReason != Reason;
    FRateLimitedUntil = Until;
    FRateLimitReason = Reason;
    ++FRevision;
    return changed;
}

// The order of the tests is the priority: a running limit hides a failure, and a failure hides
// lateness. Once the limit runs out, a failure from before it shows again, since ReportRateLimited
// leaves the failure fields alone.
TFeedHealthState TFeedHealth::StateAt(const QDateTime& Now, int RefreshPeriodMs) const
{
    if (FRateLimitedUntil.isValid() && Now < FRateLimitedUntil)
        return fhRateLimited;
    if (FFailureKind != ffNone)
        return fhFailing;
    if (!FLastSuccess.isValid())
        return fhNeverRefreshed;
    // With a period of 4000 ms the feed is late from 8001 ms after the last success. Widening to
    // 64 bits keeps the doubling from overflowing for very long periods.
    if (RefreshPeriodMs > 0 && FLastSuccess.msecsTo(Now) > 2 * qint64(RefreshPeriodMs))
        return fhLate;
    return fhHealthy;
}

QString TFeedHealth::KindText(TFeedFailure Kind)
{
    switch (Kind) {
    case ffNone:
        return QString();
    case ffHttpStatus:
        return QStringLiteral("HTTP error");
    case ffNotExpectedFormat:
        return QStringLiteral("not the expected format");
    case ffTimeOut:
        return QStringLiteral("time-out");
    case ffConnectionRefused:
        return QStringLiteral("connection refused");
    case ffHostNotFound:
        return QStringLiteral("host not found");
    case ffTls:
        return QStringLiteral("TLS error");
    case ffOther:
        break;
    }
    return QStringLiteral("failed");
}

void TFeedHealth::SetAnswerNotes(const QString& Notes)
{
    // Equal notes leave the revision alone, so a view that watches it has nothing to redraw.
    if (Notes == FAnswerNotes)
        return;
    FAnswerNotes = Notes;
    ++FRevision;
}

QString TFeedHealth::Describe(const QDateTime& Now, int RefreshPeriodMs) const
{
    const auto time
        = [](const QDateTime& At) { return At.toLocalTime().toString(QStringLiteral("HH:mm:ss")); };
    QString success;
    if (FLastSuccess.isValid())
        success = QStringLiteral("last refresh %1, %2 posts").arg(time(FLastSuccess)).arg(FItemsInLastAnswer);
    else
        success = QStringLiteral("no successful refresh yet");
    // The notes become part of the success text, so they also show in the late, failing and
    // rate-limited lines.
    if (!FAnswerNotes.isEmpty())
        success += QStringLiteral(" (") + FAnswerNotes + QLatin1Char(')');
    switch (StateAt(Now, RefreshPeriodMs)) {
    case fhNeverRefreshed:
        return RefreshPeriodMs > 0 ? QStringLiteral("Waiting for the first refresh")
                                   : QStringLiteral("Not refreshed yet (automatic refresh is off)");
    case fhHealthy:
        return QStringLiteral("OK: ") + success;
    case fhLate:
        return QStringLiteral("Late: ") + success;
    case fhFailing:
        // The last two texts go in through one arg call, which fills both places at once. In
        // separate calls, a "%4" inside the error text would be replaced by the success text.
        return QStringLiteral("Failing (%1, %2 in a row): %3; %4")
            .arg(KindText(FFailureKind))
            .arg(FConsecutiveFailures)
            .arg(FLastError, success);
    case fhRateLimited:
        return QStringLiteral("Rate limited until %1%2; %3")
            .arg(time(FRateLimitedUntil),
                FRateLimitReason.isEmpty() ? QString() : QStringLiteral(": ") + FRateLimitReason, success);
    }
    return success;
}
