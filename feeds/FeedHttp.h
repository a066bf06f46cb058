#pragma once
#include <QByteArray>
#include <QNetworkRequest>

class QNetworkReply;
class QUrl;

// The HTTP rules every feed shares: uncached GETs with a transfer time-out, and a body that counts
// only when the transfer completed.

// How long a feed transfer may go without receiving a byte before it is dropped.
inline constexpr int DefaultFeedTransferTimeoutMs = 30000;
// How long a whole feed transfer may take, however steadily a (trickling) server sends.
inline constexpr int DefaultFeedDeadlineMs = 60000;
// The largest answer a feed accepts, as sent and once decoded; a bigger one is dropped.
inline constexpr qsizetype MaxFeedBodyBytes = 64 * 1024 * 1024;

// A GET request for Url that asks for an uncached answer and is dropped after TimeoutMs without
// data (a stalled server must not hold a feed forever). Qt verifies TLS peers and decodes gzip and
// deflate answers, except when the caller sets "Accept-Encoding" itself (see DecodeFeedBody).
QNetworkRequest MakeFeedRequest(const QUrl& Url, int TimeoutMs);
// True when Reply finished without a network error: no error, or an HTTP error status (its page
// counts as the answer). False for a refused, reset, cut, timed-out or aborted transfer. Qt's own
// decoder turns a corrupt gzip stream into an empty successful answer, which this cannot see.
bool IsCompleteReply(const QNetworkReply& Reply);
// For a request that set "Accept-Encoding: gzip, deflate" itself, so that Qt hands the body over
// as sent: the Raw bytes of a whole answer with the Content-Encoding header Encoding, decoded
// into Body. False, and Body empty, when the encoding is unknown, the stream corrupt or cut
// short, or the result larger than MaxBytes. Safe on any thread.
bool DecodeFeedBody(const QByteArray& Encoding, const QByteArray& Raw, qint64 MaxBytes, QByteArray& Body);
// Decodes a gzip or deflate (zlib-wrapped or raw) stream; false when it is corrupt, cut short or
// larger than MaxBytes once decoded.
bool InflateFeedBody(const QByteArray& Encoded, bool Gzip, qint64 MaxBytes, QByteArray& Body);
