/*
 * Answers HTTP requests from a table of routes on a thread of its own, while the test thread fills
 * the table and reads the counters. Bytes from a socket collect in a per-connection buffer;
 * ProcessNext cuts one request out of it, records it and picks a route, and Answer or Stream
 * writes the response. Sockets are touched on the server thread alone, so calls from outside that
 * need them go through RunOnServerThread. FLock guards what both threads share, and answers must
 * start without it held because they lock it themselves.
 */
#include "tests/support/TestHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <zlib.h>

namespace gvtest {

namespace {

// WindowBits also selects the wrapper: zlib reads 15 as a zlib stream with a 32 KiB window, and 15
// + 16 as the same window in a gzip wrapper.
QByteArray Compress(const QByteArray& Data, int WindowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives an upper limit for the output, so a single deflate call with Z_FINISH can
    // reach the end of the stream; the array is cut to the bytes really produced afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(Data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    stream.avail_in = uInt(Data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    // Freed before the result is checked, so the throw below does not leak the zlib state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

QByteArray ReasonPhrase(int Status)
{
    switch (Status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Drops the query: "/a.jpg?w=2" gives "/a.jpg", and a target without a question mark comes back
// unchanged.
QByteArray PathOf(const QByteArray& Target)
{
    const int query = Target.indexOf('?');
    return query < 0 ? Target : Target.left(query);
}

// One client connection; requests on it are answered strictly one after another.
struct TConnection {
    // Becomes null when the socket is deleted, which is how a delayed or held answer finds out
    // that its client has gone.
    QPointer<QTcpSocket> Socket;
    // Bytes received but not yet parsed; it may hold part of a request or several requests at
    // once.
    QByteArray Buffer;
    // Set when a request is taken from the buffer and cleared only after a complete plain answer,
    // so a stalled, cut or streamed answer blocks later requests on the connection.
    bool Busy = false;
};
using TConnectionPtr = std::shared_ptr<TConnection>;

} // namespace

QByteArray GzipCompress(const QByteArray& Data)
{
    return Compress(Data, 15 + 16);
}
QByteArray DeflateCompress(const QByteArray& Data)
{
    return Compress(Data, 15);
}

class TestHttpServer::TImpl {
public:
    // The context object is created here and then moved, so that work queued to it runs on the
    // server thread. The server is created inside such work and therefore belongs to that thread,
    // as do its sockets. FPort and listening are written before the wait ends, so reading them
    // afterwards needs no lock.
    TImpl()
    {
        FThread.setObjectName(QStringLiteral("TestHttpServer"));
        FThread.start();
        FContext = new QObject;
        FContext->moveToThread(&FThread);
        bool listening = false;
        RunOnServerThread([&] {
            auto* server = new QTcpServer(FContext);
            listening = server->listen(QHostAddress::LocalHost, 0);
            FPort = server->serverPort();
            QObject::connect(
                server, &QTcpServer::newConnection, FContext, [this, server] { Accept(server); });
        });
        // A constructor that throws gets no destructor call, so the thread has to be stopped here;
        // destroying a running QThread aborts the program.
        if (!listening) {
            Stop();
            throw std::runtime_error("TestHttpServer: cannot listen on 127.0.0.1");
        }
    }

    ~TImpl() { Stop(); }

    // Runs Work on the server thread and returns when it has finished, passing on an exception it
    // throws. It must not be called from the server thread itself, which would then wait for work
    // that only it can run. The wait is also what lets the queued lambda capture locals by
    // reference.
    void RunOnServerThread(const std::function<void()>& Work)
    {
        // Waits on a future rather than a blocking queued call: the thread sanitizer follows the
        // former, while Qt's blocking call waits on a lock it cannot see.
        std::promise<void> done;
        QMetaObject::invokeMethod(
            FContext,
            [&] {
                try {
                    Work();
                    done.set_value();
                } catch (...) {
                    done.set_exception(std::current_exception());
                }
            },
            Qt::QueuedConnection);
        done.get_future().get();
    }

    // Does nothing the second time, since the context is null by then. The context must go while
    // the event loop still runs, because its deletion is queued there; only then is the loop told
    // to quit and the thread joined.
    void Stop()
    {
        if (!FContext)
            return;
        // Sockets and the server are children of the context and go with it, on their thread.
        RunOnServerThread([this] {
            delete FContext;
            FContext = nullptr;
        });
        FThread.quit();
        FThread.wait();
    }

    void Accept(QTcpServer* Server)
    {
        // One newConnection signal may stand for several waiting clients, so the queue is drained.
        while (QTcpSocket* socket = Server->nextPendingConnection()) {
            {
                std::lock_guard guard(FLock);
                ++FConnections;
            }
            auto connection = std::make_shared<TConnection>();
            connection->Socket = socket;
            // The lambda's shared pointer keeps the connection state alive as long as the socket.
            // The state points back through a QPointer only, so the two do not keep each other
            // alive.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
                connection->Buffer += connection->Socket->readAll();
                ProcessNext(connection);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Parses one complete request from the buffer, if there is one and none is being answered.
    void ProcessNext(const TConnectionPtr& Connection)
    {
        // While an answer is under way new bytes just stay in the buffer, which keeps responses in
        // the order of their requests.
        if (Connection->Busy || !Connection->Socket)
            return;
        const int headEnd = Connection->Buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = Connection->Buffer.left(headEnd).split('\n');
        TRequest request;
        // Splitting at LF leaves a CR on the line, which trimmed() removes: "GET /a HTTP/1.1"
        // yields the method "GET" and the target "/a".
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped. Names are stored in
            // lower case so that lookups such as the one for content-length work however the
            // client spells them; a repeated name keeps its last value.
            if (colon > 0)
                request.Headers.insert(
                    lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing or unreadable length counts as 0. With headEnd at 40 and a length of 5 the
        // request is complete at 40 + 4 + 5 = 49 bytes; until then nothing is consumed and the
        // next readyRead tries again.
        const int bodySize = request.Headers.value("content-length", "0").toInt();
        if (Connection->Buffer.size() < headEnd + 4 + bodySize)
            return;
        request.Body = Connection->Buffer.mid(headEnd + 4, bodySize);
        // Removes this request alone, so one that follows directly behind it stays in the buffer.
        Connection->Buffer.remove(0, headEnd + 4 + bodySize);
        Connection->Busy = true;

        TRoute route;
        // Held to the end of the function. That is why an answer is queued below and not called
        // directly: Answer locks FLock again, and std::mutex is not recursive.
        std::lock_guard guard(FLock);
        FRequests.append(request);
        // With routes for "/a?x=1" and "/a", a request for "/a?x=1" takes the first and one for
        // "/a?x=2" falls back to the second.
        const auto exact = FRoutes.constFind(QString::fromUtf8(request.Target));
        const auto byPath = FRoutes.constFind(QString::fromUtf8(PathOf(request.Target)));
        if (exact != FRoutes.constEnd())
            route = *exact;
        else if (byPath != FRoutes.constEnd())
            route = *byPath;
        else {
            route.Status = 404;
            route.Body = "not found";
            route.ContentType = "text/plain";
        }
        if (route.Reset) {
            // A zero linger time turns the close into a reset.
            const linger reset { 1, 0 };
            setsockopt(
                int(Connection->Socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            Connection->Socket->abort();
            return;
        }
        // Copies the route, so a later Serve for the same path does not change an answer already
        // chosen.
        const auto answer = [this, Connection, route] { Answer(Connection, route); };
        // Held in the same step as the request is recorded, so a test that saw the request can
        // release it.
        if (route.Hold)
            FHeld.append(answer);
        else if (route.DelayMs > 0)
            QTimer::singleShot(route.DelayMs, Connection->Socket, answer);
        else
            QMetaObject::invokeMethod(Connection->Socket, answer, Qt::QueuedConnection);
    }

    void Answer(const TConnectionPtr& Connection, const TRoute& Route)
    {
        QTcpSocket* socket = Connection->Socket;
        if (!socket)
            return;
        QByteArray body = Route.Body;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(Route.Status) + ' ' + ReasonPhrase(Route.Status)
            + "\r\nContent-Type: " + Route.ContentType + "\r\nConnection: keep-alive\r\n";
        // Compression comes before the length is written, so Content-Length and the cut and stall
        // offsets count compressed bytes.
        if (Route.Encoding == heGzip) {
            body = GzipCompress(body);
            head += "Content-Encoding: gzip\r\n";
        } else if (Route.Encoding == heDeflate) {
            body = DeflateCompress(body);
            head += "Content-Encoding: deflate\r\n";
        }
        if (!Route.Endless || Route.AnnouncedLength >= 0)
            head += "Content-Length: "
                + QByteArray::number(Route.AnnouncedLength >= 0 ? Route.AnnouncedLength : body.size())
                + "\r\n";
        for (const auto& header : Route.Headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "\r\n";

        // The order decides when a route sets several options: streaming wins over cutting, and
        // cutting over stalling.
        if (Route.Endless || Route.ChunkBytes > 0 || Route.AnnouncedLength >= 0) {
            socket->write(head);
            Stream(Connection, Route, body, 0);
        } else if (Route.CutAfterBytes >= 0) {
            CountSent(Route.CutAfterBytes);
            socket->write(head + body.left(Route.CutAfterBytes));
            // Qt closes only after the pending bytes are written, so the client still receives the
            // part before the cut.
            socket->disconnectFromHost();
        } else if (Route.StallAfterBytes >= 0) {
            // Stays busy: nothing more is sent on this connection.
            socket->write(head + body.left(Route.StallAfterBytes));
        } else {
            CountSent(body.size());
            socket->write(head + body);
            Connection->Busy = false;
            // A request that arrived while the connection was busy brings no further readyRead, so
            // it has to be picked up here.
            ProcessNext(Connection);
        }
    }

    void CountSent(qint64 Bytes)
    {
        std::lock_guard guard(FLock);
        FBodyBytesSent += Bytes;
    }

    // Sends Body from Offset on: paced in chunks, or as fast as the client takes it (a little
    // ahead of it, so an endless answer never piles up here). The connection stays busy.
    void Stream(
        const TConnectionPtr& Connection, const TRoute& Route, const QByteArray& Body, qsizetype Offset)
    {
        QTcpSocket* socket = Connection->Socket;
        if (!socket || socket->state() != QAbstractSocket::ConnectedState || Body.isEmpty())
            return;
        // Each step schedules the next one through this closure, which holds its own copies
        // because the caller's references are gone by then. Copying Body is cheap, as QByteArray
        // shares its data.
        const auto next
            = [this, Connection, Route, Body](qsizetype From) { Stream(Connection, Route, Body, From); };
        if (Route.ChunkBytes > 0) {
            const QByteArray piece = Body.mid(Offset, Route.ChunkBytes);
            CountSent(piece.size());
            socket->write(piece);
            // A 10-byte body with ChunkBytes 4 goes out as 4, 4 and 2 bytes; the offset then
            // reaches 10 and either ends the answer or wraps to 0.
            qsizetype from = Offset + piece.size();
            if (from >= Body.size()) {
                if (!Route.Endless)
                    return;
                from = 0;
            }
            QTimer::singleShot(Route.ChunkIntervalMs, socket, [next, from] { next(from); });
            return;
        }
        // Upper mark for unsent bytes: pieces of up to 64 KiB are added while less than this is
        // waiting, so the backlog stays below 320 KiB before the function waits for bytesWritten.
        constexpr qint64 ahead = 256 * 1024;
        while (socket->bytesToWrite() < ahead) {
            const QByteArray piece = Body.mid(Offset, 64 * 1024);
            CountSent(piece.size());
            socket->write(piece);
            Offset += piece.size();
            if (Offset >= Body.size()) {
                if (!Route.Endless)
                    return;
                Offset = 0;
            }
        }
        // Refilled once the socket has sent part of what it holds.
        QObject::connect(
            socket, &QTcpSocket::bytesWritten, socket, [next, Offset] { next(Offset); },
            Qt::SingleShotConnection);
    }

    QThread FThread;
    QObject* FContext = nullptr;
    quint16 FPort = 0;
    // Guards the routes, requests, held answers and counters below. FPort is left out because it
    // is set once, before the constructor returns.
    mutable std::mutex FLock;
    QMap<QString, TRoute> FRoutes;
    QList<TRequest> FRequests;
    QList<std::function<void()>> FHeld;
    int FConnections = 0;
    qint64 FBodyBytesSent = 0;
};

TestHttpServer::TestHttpServer()
    : FImpl(std::make_unique<TImpl>())
{
}

// Defined here because unique_ptr needs the complete TImpl to delete it, and the header only
// declares it.
TestHttpServer::~TestHttpServer() = default;

quint16 TestHttpServer::Port() const
{
    return FImpl->FPort;
}

QUrl TestHttpServer::Url(const QString& Path) const
{
    // The port is filled in first, so percent escapes in Path are not scanned for placeholders.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FImpl->FPort).arg(Path));
}

void TestHttpServer::Serve(const QString& Path, const TRoute& Route)
{
    std::lock_guard guard(FImpl->FLock);
    FImpl->FRoutes.insert(Path, Route);
}

void TestHttpServer::Serve(const QString& Path, const QByteArray& Body, const QByteArray& ContentType)
{
    TRoute route;
    route.Body = Body;
    route.ContentType = ContentType;
    Serve(Path, route);
}

void TestHttpServer::ReleaseHeld()
{
    // The list is taken out under the lock and run without it, since the answers lock FLock
    // themselves. Requests held after the swap wait for the next release.
    QList<std::function<void()>> held;
    {
        std::lock_guard guard(FImpl->FLock);
        held.swap(FImpl->FHeld);
    }
    FImpl->RunOnServerThread([&held] {
        for (const auto& answer : held)
            answer();
    });
}

int TestHttpServer::RequestCount(const QString& Path) const
{
    std::lock_guard guard(FImpl->FLock);
    const QByteArray path = Path.toUtf8();
    int count = 0;
    // A Path with a query matches the full target only, while "/a" counts both "/a" and "/a?x=1".
    for (const TRequest& request : FImpl->FRequests)
        count += PathOf(request.Target) == path || request.Target == path;
    return count;
}

int TestHttpServer::RequestCount() const
{
    std::lock_guard guard(FImpl->FLock);
    return int(FImpl->FRequests.size());
}

QList<TestHttpServer::TRequest> TestHttpServer::Requests() const
{
    std::lock_guard guard(FImpl->FLock);
    return FImpl->FRequests;
}

qint64 TestHttpServer::BodyBytesSent() const
{
    std::lock_guard guard(FImpl->FLock);
    return FImpl->FBodyBytesSent;
}

int TestHttpServer::ConnectionCount() const
{
    std::lock_guard guard(FImpl->FLock);
    return FImpl->FConnections;
}

} // namespace gvtest
