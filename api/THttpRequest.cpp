#include "api/THttpRequest.h"

#include <QUrl>

namespace {

THttpRequestParser::TOutcome Failure(int Status, const QString& Error)
{
    return { THttpRequestParser::prError, 0, Status, Error };
}

bool IsToken(const QByteArray& Text)
{
    if (Text.isEmpty())
        return false;
    for (char c : Text)
        if (c <= 32 || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

} // namespace

THttpRequestParser::TOutcome THttpRequestParser::Parse(const QByteArray& Buffer, THttpRequest& Request)
{
    const qsizetype headEnd = Buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (Buffer.size() > MaxHeadBytes)
            return Failure(431, QStringLiteral("The request head is longer than %1 bytes").arg(MaxHeadBytes));
        return {};
    }
    if (headEnd > MaxHeadBytes)
        return Failure(431, QStringLiteral("The request head is longer than %1 bytes").arg(MaxHeadBytes));

    // Every line of the head ends in CR LF, the last one included.
    QList<QByteArray> lines = Buffer.left(headEnd + 2).split('\n');
    lines.removeLast();
    if (!lines.first().endsWith('\r'))
        return Failure(400, QStringLiteral("The request line does not end in CR LF"));
    const QList<QByteArray> requestLine = lines.first().chopped(1).split(' ');
    if (requestLine.size() != 3 || !IsToken(requestLine[0]) || !requestLine[1].startsWith('/'))
        return Failure(400, QStringLiteral("The request line is malformed"));
    const QByteArray& version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Failure(505, QStringLiteral("Only HTTP/1.0 and HTTP/1.1 are served"));

    THttpRequest request;
    request.Method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (!line.endsWith('\r'))
            return Failure(400, QStringLiteral("A header line does not end in CR LF"));
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        if (colon <= 0 || !IsToken(name))
            return Failure(400, QStringLiteral("A header line is malformed"));
        request.Headers.insert(name, line.mid(colon + 1).chopped(1).trimmed());
    }

    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    if (question >= 0)
        request.Query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
    for (const QByteArray& segment : rawPath.split('/'))
        if (!segment.isEmpty())
            request.Segments << QUrl::fromPercentEncoding(segment);
    request.Path = QString::fromUtf8(rawPath);

    const QByteArray connection = request.Header("connection").toLower();
    request.KeepAlive
        = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

    if (request.Headers.contains("transfer-encoding"))
        return Failure(501, QStringLiteral("Bodies in chunks are not taken: send Content-Length"));
    qsizetype length = 0;
    if (request.Headers.contains("content-length")) {
        bool number = false;
        const QByteArray text = request.Header("content-length");
        length = text.toLongLong(&number);
        if (!number || length < 0 || text.startsWith('+') || text.startsWith('-'))
            return Failure(400, QStringLiteral("Content-Length is not a number"));
        if (length > MaxBodyBytes)
            return Failure(413, QStringLiteral("The body is longer than %1 bytes").arg(MaxBodyBytes));
    }
    const qsizetype bodyStart = headEnd + 4;
    if (Buffer.size() - bodyStart < length)
        return {};
    request.Body = Buffer.mid(bodyStart, length);
    Request = std::move(request);
    return { prComplete, bodyStart + length, 0, QString() };
}
