#include "api/THttpRequest.h"

#include <QUrl>

namespace {

THttpRequestParser::TOutcome Failure(int Status, const QString& Error)
{
    return { THttpRequestParser::prError, 0, Status, Error, false };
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

QByteArray TrimmedOws(const QByteArray& Value)
{
    qsizetype start = 0, end = Value.size();
    while (start < end && (Value[start] == ' ' || Value[start] == '\t'))
        ++start;
    while (end > start && (Value[end - 1] == ' ' || Value[end - 1] == '\t'))
        --end;
    return Value.mid(start, end - start);
}

THttpRequestParser::TOutcome HeadTooLong()
{
    return Failure(431,
        QStringLiteral("The request head is longer than %1 bytes").arg(THttpRequestParser::MaxHeadBytes));
}

} // namespace

THttpRequestParser::TOutcome THttpRequestParser::Parse(const QByteArray& Buffer, THttpRequest& Request)
{
    // The head's lines up to the empty one; a bare LF ends a line as CR LF does.
    QList<QByteArray> lines;
    qsizetype position = 0, headEnd = -1;
    while (headEnd < 0) {
        const qsizetype newline = Buffer.indexOf('\n', position);
        if (newline < 0)
            return Buffer.size() > MaxHeadBytes ? HeadTooLong() : TOutcome();
        if (newline > MaxHeadBytes)
            return HeadTooLong();
        QByteArray line = Buffer.mid(position, newline - position);
        if (line.endsWith('\r'))
            line.chop(1);
        position = newline + 1;
        if (line.contains('\r') || line.contains('\0'))
            return Failure(400, QStringLiteral("A line of the head holds a CR or NUL"));
        // An empty line before the request line is skipped, as a client may send one after a body.
        if (line.isEmpty() && lines.isEmpty())
            continue;
        if (line.isEmpty())
            headEnd = position;
        else
            lines << line;
    }

    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !IsToken(requestLine[0]) || !requestLine[1].startsWith('/'))
        return Failure(400, QStringLiteral("The request line is malformed"));
    const QByteArray& version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Failure(505, QStringLiteral("Only HTTP/1.0 and HTTP/1.1 are served"));

    THttpRequest request;
    request.Method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A space before the colon or at the start (a folded line) is refused, not guessed at.
        const QByteArray name = line.left(colon).toLower();
        if (colon <= 0 || !IsToken(name))
            return Failure(400, QStringLiteral("A header line is malformed"));
        if ((name == "content-length" || name == "host") && request.Headers.contains(name))
            return Failure(
                400, QStringLiteral("The request has more than one %1 header").arg(QLatin1String(name)));
        request.Headers.insert(name, TrimmedOws(line.mid(colon + 1)));
    }
    if (version == "HTTP/1.1" && !request.Headers.contains("host"))
        return Failure(400, QStringLiteral("An HTTP/1.1 request needs a Host header"));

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

    // An HTTP/1.0 client cannot expect anything.
    if (version == "HTTP/1.1" && request.Headers.contains("expect")) {
        if (request.Header("expect").toLower() != "100-continue")
            return Failure(417, QStringLiteral("Only the expectation 100-continue is met"));
        request.ExpectsContinue = true;
    }
    if (request.Headers.contains("transfer-encoding"))
        return Failure(501, QStringLiteral("Bodies in chunks are not taken: send Content-Length"));
    qsizetype length = 0;
    if (request.Headers.contains("content-length")) {
        const QByteArray text = request.Header("content-length");
        bool number = !text.isEmpty();
        for (char c : text)
            number = number && c >= '0' && c <= '9';
        length = number ? text.toLongLong(&number) : 0;
        if (!number)
            return Failure(400, QStringLiteral("Content-Length is not a number"));
        if (length > MaxBodyBytes)
            return Failure(413, QStringLiteral("The body is longer than %1 bytes").arg(MaxBodyBytes));
    }
    if (Buffer.size() - headEnd < length) {
        Request = std::move(request);
        return { prNeedMore, 0, 0, QString(), true };
    }
    request.Body = Buffer.mid(headEnd, length);
    Request = std::move(request);
    return { prComplete, headEnd + length, 0, QString(), false };
}
