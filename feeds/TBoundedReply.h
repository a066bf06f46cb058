#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QNetworkReply;

// Reads one reply as its body arrives, within a size limit and an overall deadline, so that no
// answer, however big, endless or slow, can fill memory or disk or hold its transfer for ever.
// An announced Content-Length over the limit is refused before any body byte is read. Create it
// on the reply's thread right after the request: it is a child of the reply and goes with it, so
// a handler of the reply's finished signal may delete the reply (later). Not thread-safe.
class TBoundedReply : public QObject {
public:
    // Receives each piece of the body in order; false stops the transfer (a write that failed).
    using TSink = std::function<bool(const QByteArray& Chunk)>;

    TBoundedReply(QNetworkReply& Reply, qint64 MaxBytes, int DeadlineMs, TSink Sink);

    // Ends the transfer with Reason as its failure; nothing once it has failed already.
    void Abort(const QString& Reason);
    // Hands the last bytes to the sink; call from the reply's finished handler, before the result.
    void Finish();

    // Why no whole answer arrived (over the limit, past the deadline, no data for the transfer
    // time-out, refused, host not found, TLS, cut short, ...); empty when one did. An HTTP error
    // status is a whole answer here: see StatusFailure.
    QString TransferFailure() const;
    // "HTTP status 404 Not Found" for a status of 400 or above; empty otherwise.
    QString StatusFailure() const;
    // True when this object ended the transfer (limit, deadline, a sink that failed).
    bool Aborted() const { return !FFailure.isEmpty(); }
    // True when the transfer ended because its deadline passed.
    bool DeadlinePassed() const { return FDeadlinePassed; }
    // The body bytes handed to the sink so far.
    qint64 ReceivedBytes() const { return FReceived; }

    // How much the reply may buffer ahead of the sink.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

private:
    void CheckAnnouncedLength();
    void Drain();

    QNetworkReply& FReply;
    const qint64 FMaxBytes;
    const int FDeadlineMs;
    TSink FSink;
    QTimer FDeadline;
    qint64 FReceived = 0;
    QString FFailure;
    bool FDeadlinePassed = false;
};

// Text for a byte count in log lines: "20 MB" style, in binary megabytes when at least one.
QString ByteCountText(qint64 Bytes);
