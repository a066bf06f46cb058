#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

// One HTTP/1.1 request as the control server reads it.
struct THttpRequest {
    QByteArray Method;
    // The decoded path segments: "/api/v1/sources/%7Bx%7D" gives "api", "v1", "sources", "{x}".
    QStringList Segments;
    QString Path;
    QUrlQuery Query;
    // Header names in lower case; a repeated header keeps its last value (Host and Content-Length
    // may not repeat).
    QHash<QByteArray, QByteArray> Headers;
    QByteArray Body;
    bool KeepAlive = true;
    // "Expect: 100-continue" on HTTP/1.1: the client waits for "100 Continue" before its body.
    bool ExpectsContinue = false;
    // The peer's address, set by the server: the parser knows no socket.
    QString Client;

    QByteArray Header(const QByteArray& Name) const { return Headers.value(Name); }
    bool IsHead() const { return Method == "HEAD"; }
};

// Reads requests from the bytes a connection has received so far. Pure: no sockets, no state
// between calls, so it is fuzzed on its own. Lines may end in CR LF or a bare LF; anything that two
// readers could frame differently (repeated Content-Length or Host, CR or NUL in a line, a folded
// line) is refused, so that no request can hide in another's body.
class THttpRequestParser {
public:
    static constexpr qsizetype MaxHeadBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 1024 * 1024;
    // The most one request can take of a connection's read buffer.
    static constexpr qsizetype MaxRequestBytes = MaxHeadBytes + MaxBodyBytes + 4;

    enum TResult { prNeedMore, prComplete, prError };

    struct TOutcome {
        TResult Result = prNeedMore;
        // The bytes the request took from the front of the buffer (prComplete).
        qsizetype Consumed = 0;
        // For prError: the status to answer with (400, 413, 417, 431, 501, 505) and why.
        int Status = 0;
        QString Error;
        // prNeedMore with the whole head in: Request holds the head, the body is still to come.
        bool HeadComplete = false;
    };

    // Parses the first request of Buffer into Request. prNeedMore until head and body are in;
    // a head or body over the limits is an error as soon as it is known, before the body arrives.
    static TOutcome Parse(const QByteArray& Buffer, THttpRequest& Request);
};
