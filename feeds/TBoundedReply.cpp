/*
 * Pumps a network reply into a sink piece by piece while counting bytes against a limit and
 * running a deadline timer. Signals of the reply drive it: new headers check the announced length,
 * new data drains the buffer, and the owner calls Finish at the end. FFailure is both the reason
 * and the stop flag: the first reason stays, and no more data is passed on once it is set.
 */
#include "feeds/TBoundedReply.h"

#include "feeds/FeedHttp.h"

#include <QNetworkReply>

namespace {
// Read in pieces, so a sink that writes a file never holds a whole megabyte twice.
constexpr qint64 ChunkBytes = 256 * 1024;
} // namespace

QString ByteCountText(qint64 Bytes)
{
    constexpr qint64 miB = 1024 * 1024;
    // Just whole multiples are shortened: 20971520 gives "20 MB", but 1572864 stays "1572864
    // bytes".
    if (Bytes >= miB && Bytes % miB == 0)
        return QStringLiteral("%1 MB").arg(Bytes / miB);
    return QStringLiteral("%1 bytes").arg(Bytes);
}

TBoundedReply::TBoundedReply(QNetworkReply& Reply, qint64 MaxBytes, int DeadlineMs, TSink Sink)
    : QObject(&Reply)
    , FReply(Reply)
    , FMaxBytes(MaxBytes)
    , FDeadlineMs(DeadlineMs)
    , FSink(std::move(Sink))
{
    // Without a bound Qt buffers the whole answer ahead of the reader.
    FReply.setReadBufferSize(ReadBufferBytes);
    QObject::connect(&FReply, &QNetworkReply::metaDataChanged, this, [this] { CheckAnnouncedLength(); });
    QObject::connect(&FReply, &QNetworkReply::readyRead, this, [this] { Drain(); });
    FDeadline.setSingleShot(true);
    QObject::connect(&FDeadline, &QTimer::timeout, [this] {
        // Must be worked out before Abort, which fills FFailure and finishes the reply, so the
        // test would then be false.
        FDeadlinePassed = FFailure.isEmpty() && !FReply.isFinished();
        Abort(QStringLiteral("not complete after %1 s").arg(FDeadlineMs / 1000.0));
    });
    if (FDeadlineMs > 0)
        FDeadline.start(FDeadlineMs);
}

void TBoundedReply::Abort(const QString& Reason)
{
    if (!FFailure.isEmpty() || FReply.isFinished())
        return;
    // Set before abort(), which emits finished at once: a handler that calls Finish from there
    // must already see the failure and not drain.
    FFailure = Reason;
    FDeadline.stop();
    FReply.abort();
}

void TBoundedReply::Finish()
{
    FDeadline.stop();
    if (FFailure.isEmpty())
        Drain();
}

void TBoundedReply::CheckAnnouncedLength()
{
    bool known = false;
    // A missing or non-numeric header leaves known false and the transfer goes on; the running
    // count in Drain still enforces the limit.
    const qint64 announced = FReply.rawHeader("Content-Length").trimmed().toLongLong(&known);
    if (known && announced > FMaxBytes)
        Abort(QStringLiteral("the answer announces %1, over the limit of %2")
                  .arg(ByteCountText(announced), ByteCountText(FMaxBytes)));
}

void TBoundedReply::Drain()
{
    while (FFailure.isEmpty() && FReply.bytesAvailable() > 0) {
        const QByteArray chunk = FReply.read(qMin(FReply.bytesAvailable(), ChunkBytes));
        // Tested before the piece is counted or handed on, so the sink never gets more than
        // FMaxBytes; an answer of exactly that size passes.
        if (FReceived + chunk.size() > FMaxBytes) {
            Abort(QStringLiteral("the answer is larger than the limit of %1").arg(ByteCountText(FMaxBytes)));
            return;
        }
        FReceived += chunk.size();
        if (FSink && !FSink(chunk)) {
            Abort(QStringLiteral("its data could not be stored"));
            return;
        }
    }
}

QString TBoundedReply::TransferFailure() const
{
    // Our own reason comes first: after Abort, Qt reports a cancelled operation, which would be
    // mistaken below for a transfer time-out.
    if (!FFailure.isEmpty())
        return FFailure;
    if (IsCompleteReply(FReply))
        return QString();
    if (FReply.error() == QNetworkReply::OperationCanceledError)
        // Nobody else aborts a reply that still reports its end: its transfer time-out did.
        return QStringLiteral("no data for %1 s").arg(FReply.request().transferTimeout() / 1000.0);
    return FReply.errorString();
}

QString TBoundedReply::StatusFailure() const
{
    // Without a status, as when no connection was made, this is 0 and the result is empty. The
    // trim drops the blank left by an empty reason phrase.
    const int status = FReply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400)
        return QString();
    return QStringLiteral("HTTP status %1 %2")
        .arg(status)
        .arg(FReply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
        .trimmed();
}
