#pragma once
#include <QDateTime>
#include <QString>

// Why the last refresh of a feed failed.
enum TFeedFailure {
    ffNone,
    // The service answered with an error status (400 or above).
    ffHttpStatus,
    // The answer came but is not what the feed reads (an HTML page instead of XML, broken JSON).
    ffNotExpectedFormat,
    // No data within the transfer time-out, or the whole answer not within the deadline.
    ffTimeOut,
    ffConnectionRefused,
    ffHostNotFound,
    ffTls,
    // Anything else: a cut connection, an answer over the size limit, a credential missing.
    ffOther,
};

// How a feed is doing, as the operator's panels colour it.
enum TFeedHealthState {
    // No refresh has succeeded or failed yet.
    fhNeverRefreshed,
    // The last refresh succeeded within two refresh periods (or automatic refresh is off).
    fhHealthy,
    // The last success is older than two refresh periods and no failure came since.
    fhLate,
    // The last refresh failed.
    fhFailing,
    // The service asked for a pause that has not ended yet.
    fhRateLimited,
};

// The health of one live feed: the last successful refresh, the posts in the last answer, the
// last failure with its reason, the failures in a row and a rate limit. A plug-in reports every
// refresh's outcome; panels read the state. Main thread only.
class TFeedHealth {
public:
    // Each report returns true when the state changed in a way worth one log line: a failure
    // of a new kind, a recovery, the first success, the start of a rate limit.

    // A refresh succeeded with Items posts in its answer. Ends a failure run and a rate limit.
    bool ReportSuccess(int Items, const QDateTime& At = QDateTime::currentDateTimeUtc());
    // A refresh failed for Reason ("HTTP status 404 Not Found", "401: check the access token in
    // the source's settings"); Reason is shown to the operator as it is.
    bool ReportFailure(
        TFeedFailure Kind, const QString& Reason, const QDateTime& At = QDateTime::currentDateTimeUtc());
    // The service refuses further requests until Until; Reason may say more (empty: none).
    bool ReportRateLimited(const QDateTime& Until, const QString& Reason = QString());
    // What the operator should know about the last answer that still loaded ("row 5 skipped: no
    // id"); empty for nothing. Kept until the next answer sets it again.
    void SetAnswerNotes(const QString& Notes);
    QString AnswerNotes() const { return FAnswerNotes; }

    // Invalid before the first success.
    QDateTime LastSuccess() const { return FLastSuccess; }
    // The posts of the last successful answer; -1 before the first.
    int ItemsInLastAnswer() const { return FItemsInLastAnswer; }
    // ffNone unless the last outcome was a failure.
    TFeedFailure LastFailureKind() const { return FFailureKind; }
    // The reason of the last failure, kept after a recovery; empty when none ever came.
    QString LastError() const { return FLastError; }
    int ConsecutiveFailures() const { return FConsecutiveFailures; }
    // Invalid when no rate limit was reported since the last success.
    QDateTime RateLimitedUntil() const { return FRateLimitedUntil; }
    // Rises with every report, so a view can tell whether anything changed.
    quint64 Revision() const { return FRevision; }

    // The state at Now for a feed refreshed every RefreshPeriodMs (0 or less: automatic
    // refresh is off, so a success never grows late).
    TFeedHealthState StateAt(const QDateTime& Now, int RefreshPeriodMs) const;
    // One line for the operator: the state with its reason, the last success and its posts.
    QString Describe(const QDateTime& Now, int RefreshPeriodMs) const;

    // The name of a failure kind for the operator ("time-out", "host not found", ...).
    static QString KindText(TFeedFailure Kind);

private:
    QDateTime FLastSuccess;
    int FItemsInLastAnswer = -1;
    TFeedFailure FFailureKind = ffNone;
    QString FLastError;
    QDateTime FLastFailure;
    int FConsecutiveFailures = 0;
    QDateTime FRateLimitedUntil;
    QString FRateLimitReason;
    QString FAnswerNotes;
    quint64 FRevision = 0;
};

// A plug-in that keeps a TFeedHealth: the panels find it through this.
class IFeedHealthSource {
public:
    virtual const TFeedHealth& Health() const = 0;
    // The automatic refresh period in ms; 0 while automatic refresh is off.
    virtual int HealthPeriodMs() const = 0;

protected:
    ~IFeedHealthSource() = default;
};
