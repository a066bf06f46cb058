/*
 * Wraps one IPv4 TCP handle in blocking calls that report failure through a stored error code. A
 * connection runs through CreateSocket, which clears the state of the previous one, then Connect,
 * then the receive and send calls. Failures pass through Fail, and since Connected requires a zero
 * error code, one failure marks the socket as down until the next CreateSocket. The state shared
 * between threads is atomic, except for the two address strings, which a mutex guards.
 */
#include "monitor/TdsSocket.h"

#include <QIODevice>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int BufferSize = 65536;
}

TdsSocket::TdsSocket() = default;

TdsSocket::~TdsSocket()
{
    Close();
}

QString TdsSocket::Resolve(const QString& Host)
{
    const QByteArray host = Host.toUtf8();
    in_addr address {};
    if (inet_pton(AF_INET, host.constData(), &address) == 1)
        return Host;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A null node name with a null service is an error for getaddrinfo and an empty one names no
    // host, so an empty Host is turned away before the lookup.
    if (host.isEmpty() || getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}

bool TdsSocket::Fail(int Error)
{
    // A zero code is replaced by EIO, because a stored 0 would read as no error and leave
    // Connected true. The false result lets callers record and return in one statement.
    FLastError = Error ? Error : EIO;
    return false;
}

void TdsSocket::ApplyBufferSizes()
{
    const int handle = FHandle;
    // Runs from both CreateSocket and SetSendPacketSize, so the packet size may be set before or
    // after the handle exists. A size of exactly 8192 leaves the system's buffers alone.
    if (handle < 0 || FSendPacketSize <= 8192)
        return;
    setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &BufferSize, sizeof BufferSize);
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &BufferSize, sizeof BufferSize);
}

void TdsSocket::SetSendPacketSize(int Value)
{
    if (Value <= 0)
        return;
    FSendPacketSize = Value;
    ApplyBufferSizes();
}

bool TdsSocket::CreateSocket()
{
    Close();
    FLastError = 0;
    FClosedGracefully = false;
    FBytesWritten = 0;
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0)
        return Fail(errno);
    FHandle = handle;
    if (FLowLatencyOverBandWidth) {
        const int on = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ApplyBufferSizes();
    return true;
}

bool TdsSocket::Connect(const QString& Address, quint16 Port)
{
    const int handle = FHandle;
    if (handle < 0)
        return Fail(EBADF);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(Port);
    // Host names are not looked up here; they have to go through Resolve first, or the call fails
    // with EINVAL.
    if (inet_pton(AF_INET, Address.toLatin1().constData(), &remote.sin_addr) != 1)
        return Fail(EINVAL);
    {
        std::lock_guard guard(FAddressLock);
        FRemoteAddress = Address;
    }
    FRemotePort = Port;
    int result;
    do {
        result = ::connect(handle, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return Fail(errno);
    sockaddr_in local {};
    socklen_t length = sizeof local;
    // The local address is extra information: when it cannot be read, the connection still counts
    // as made.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        std::lock_guard guard(FAddressLock);
        FAddress = QString::fromLatin1(text);
        FPort = ntohs(local.sin_port);
    }
    FConnected = true;
    return true;
}

void TdsSocket::Shutdown()
{
    const int handle = FHandle;
    if (handle >= 0)
        ::shutdown(handle, SHUT_RDWR);
}

void TdsSocket::Close()
{
    FConnected = false;
    // The exchange hands the descriptor to a single caller. Closing the same number twice could
    // hit an unrelated file that the system has since given that number.
    const int handle = FHandle.exchange(-1);
    if (handle >= 0)
        ::close(handle);
}

int TdsSocket::WaitForData(int TimeoutMs)
{
    pollfd entry { FHandle, POLLIN, 0 };
    if (entry.fd < 0)
        return -1;
    const int result = ::poll(&entry, 1, TimeoutMs);
    if (result < 0) {
        // An interrupted wait is reported as a time-out and records no error, so the connection
        // stays usable and the caller can simply wait again.
        if (errno == EINTR)
            return 0;
        Fail(errno);
        return -1;
    }
    return result > 0 ? 1 : 0;
}

int TdsSocket::ReceiveBuf(void* Buffer, int Size)
{
    const int handle = FHandle;
    if (handle < 0) {
        Fail(EBADF);
        return -1;
    }
    ssize_t result;
    do {
        // Size must be above 0: a read of zero bytes also returns 0, which is taken below for the
        // end of the connection.
        result = ::recv(handle, Buffer, size_t(Size), 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        Fail(errno);
        return -1;
    }
    if (result == 0) {
        // The peer closed: from here on the socket counts as reset.
        FClosedGracefully = true;
        Fail(ECONNRESET);
    }
    return int(result);
}

bool TdsSocket::SendBuf(const void* Buffer, qint64 Size)
{
    const int handle = FHandle;
    if (handle < 0)
        return Fail(EBADF);
    const char* data = static_cast<const char*>(Buffer);
    while (Size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the process. The kernel may take fewer bytes than offered, so the
        // loop goes on from where it stopped.
        const ssize_t sent = ::send(handle, data, size_t(Size), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        data += sent;
        Size -= sent;
        FBytesWritten += sent;
    }
    return true;
}

bool TdsSocket::SendStream(QIODevice& Stream, qint64 Count, const TStreamProgressEvent& Progress)
{
    QByteArray chunk;
    qint64 done = 0;
    while (done < Count) {
        // With a packet size of 65536 and a Count of 150000 the chunks are 65536, 65536 and 18928
        // bytes. An empty read means an error or an early end; the peer then lacks bytes it was
        // promised, so the whole send fails.
        chunk = Stream.read(qMin<qint64>(FSendPacketSize, Count - done));
        if (chunk.isEmpty())
            return Fail(EIO);
        if (!SendBuf(chunk.constData(), chunk.size()))
            return false;
        done += chunk.size();
        if (Progress)
            Progress(done, Count);
    }
    return true;
}

QString TdsSocket::Address() const
{
    std::lock_guard guard(FAddressLock);
    return FAddress;
}

QString TdsSocket::RemoteAddress() const
{
    std::lock_guard guard(FAddressLock);
    return FRemoteAddress;
}
