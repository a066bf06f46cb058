#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace gvtest {

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients, on its own thread so that a
// client blocking the test's thread (or any other) is still answered. Connections are kept alive.
//
// Each path answers with a TRoute: a fixture body, or misbehaviour (delay, hold until released,
// stall mid-body, cut the body short, reset the connection, any status, gzip or deflate
// encoding, trickle the body, stream it for ever, announce a false length). Unknown paths answer
// 404. Every request is recorded with its headers and body.
//
//     gvtest::TestHttpServer server;
//     server.Serve("/a.jpg", QByteArray("JPEG"), "image/jpeg");
//     gvtest::TestHttpServer::TRoute slow;
//     slow.Body = "late";
//     slow.DelayMs = 500;
//     server.Serve("/slow", slow);
//     client.get(server.Url("/a.jpg"));
//     EXPECT_EQ(server.RequestCount("/a.jpg"), 1);
//
// All members are thread-safe. The destructor closes every connection, held ones included.
class TestHttpServer {
public:
    enum TEncoding { heIdentity, heGzip, heDeflate };

    struct TRoute {
        int Status = 200;
        QByteArray Body;
        QByteArray ContentType = "application/octet-stream";
        // Extra response headers, sent as given.
        QList<QPair<QByteArray, QByteArray>> Headers;
        // The body is sent compressed, with the matching Content-Encoding (and its Content-Length).
        TEncoding Encoding = heIdentity;
        // Waits this long before answering.
        int DelayMs = 0;
        // Answers only when ReleaseHeld() is called (or never, if it is not).
        bool Hold = false;
        // Sends the headers and this many body bytes, then nothing more on a connection kept open.
        int StallAfterBytes = -1;
        // Sends the headers (full Content-Length) and this many body bytes, then closes.
        int CutAfterBytes = -1;
        // Resets the connection (TCP RST) instead of answering.
        bool Reset = false;
        // Sends the body in pieces of ChunkBytes, one every ChunkIntervalMs (both above 0).
        int ChunkBytes = 0;
        int ChunkIntervalMs = 0;
        // Sends the body over and over, with no Content-Length unless one is announced, until the
        // client goes.
        bool Endless = false;
        // Announces this Content-Length instead of the body's (0 or more), then sends the body.
        qint64 AnnouncedLength = -1;
    };

    struct TRequest {
        QByteArray Method;
        // The path with its query, as the request line gave it.
        QByteArray Target;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> Headers;
        QByteArray Body;
    };

    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 Port() const;
    // "http://127.0.0.1:<port>" + Path.
    QUrl Url(const QString& Path) const;

    // Answers Path (matched with its query first, then without) with Route from now on.
    void Serve(const QString& Path, const TRoute& Route);
    // Answers Path with status 200 and Body.
    void Serve(const QString& Path, const QByteArray& Body, const QByteArray& ContentType);
    // Answers every held request now, as its route says.
    void ReleaseHeld();

    // Requests received for Path (query ignored), or for any path.
    int RequestCount(const QString& Path) const;
    int RequestCount() const;
    // Every request so far, in order of arrival.
    QList<TRequest> Requests() const;
    // The number of TCP connections accepted so far.
    int ConnectionCount() const;
    // Body bytes handed to the sockets so far, over all answers.
    qint64 BodyBytesSent() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The body compressed as gzip (RFC 1952) or as zlib-wrapped deflate (RFC 1950, HTTP "deflate").
QByteArray GzipCompress(const QByteArray& Data);
QByteArray DeflateCompress(const QByteArray& Data);

} // namespace gvtest
