#include "feeds/FeedHttp.h"

#include <QNetworkReply>
#include <QUrl>

#include <zlib.h>

QNetworkRequest MakeFeedRequest(const QUrl& Url, int TimeoutMs)
{
    QNetworkRequest request(Url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(TimeoutMs);
    return request;
}

namespace {

// Inflates with the given zlib window bits; false on any error or when the output grows too big.
bool Inflate(const QByteArray& Encoded, int WindowBits, qint64 MaxBytes, QByteArray& Body)
{
    z_stream stream {};
    if (inflateInit2(&stream, WindowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Encoded.constData()));
    stream.avail_in = uInt(Encoded.size());
    QByteArray out;
    char chunk[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > MaxBytes) {
            result = Z_MEM_ERROR;
            break;
        }
        // No progress with input left means the stream is cut short.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            result = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    Body = out;
    return true;
}

} // namespace

bool InflateFeedBody(const QByteArray& Encoded, bool Gzip, qint64 MaxBytes, QByteArray& Body)
{
    if (Gzip)
        return Inflate(Encoded, 16 + MAX_WBITS, MaxBytes, Body);
    // "deflate" answers come zlib-wrapped as the standard says, or raw from some servers.
    return Inflate(Encoded, MAX_WBITS, MaxBytes, Body) || Inflate(Encoded, -MAX_WBITS, MaxBytes, Body);
}

bool IsCompleteReply(const QNetworkReply& Reply)
{
    const QNetworkReply::NetworkError error = Reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    // Qt reports an HTTP error status through the content (2xx) and server (4xx) ranges of its
    // error codes; network, proxy and protocol failures (below 200 and 3xx) mean no whole answer.
    // 400 and 407 are statuses too, though Qt files them under protocol and proxy failures.
    const bool statusError
        = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
    return statusError && Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool DecodeFeedBody(const QByteArray& Encoding, const QByteArray& Raw, qint64 MaxBytes, QByteArray& Body)
{
    Body.clear();
    const QByteArray encoding = Encoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") {
        if (Raw.size() > MaxBytes)
            return false;
        Body = Raw;
        return true;
    }
    if (encoding == "gzip" || encoding == "x-gzip")
        return InflateFeedBody(Raw, true, MaxBytes, Body);
    if (encoding == "deflate")
        return InflateFeedBody(Raw, false, MaxBytes, Body);
    return false;
}
