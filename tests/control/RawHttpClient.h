#pragma once
// A blocking HTTP client on a plain socket, driven by a thread of its own, so that it can write
// without reading as a hostile client does.
#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace controltest {

class TRawClient {
public:
    // From: the loopback address to connect from, in host order; 0 for 127.0.0.1.
    explicit TRawClient(quint16 Port, quint32 From = 0)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small window, and a bound on every call, so that a server that stops reading cannot
        // hang the test.
        const int window = 16 * 1024;
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        const timeval limit { 20, 0 };
        ::setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (From != 0) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(From);
            ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~TRawClient() { ::close(FSocket); }

    bool WriteAll(const QByteArray& Bytes)
    {
        for (qsizetype sent = 0; sent < Bytes.size();) {
            const ssize_t written
                = ::send(FSocket, Bytes.constData() + sent, size_t(Bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            sent += written;
        }
        return true;
    }

    // Reads answers until Count of them came whole; the count of those with Status.
    int ReadAnswers(int Count, int Status)
    {
        QByteArray buffer;
        char chunk[65536];
        int answers = 0, matching = 0;
        while (answers < Count) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const qsizetype at = buffer.indexOf("Content-Length: ");
                const qsizetype length = buffer.mid(at + 16, buffer.indexOf('\r', at) - at - 16).toLongLong();
                if (buffer.size() >= headEnd + 4 + length) {
                    ++answers;
                    matching += buffer.mid(9, 3).toInt() == Status;
                    buffer.remove(0, headEnd + 4 + length);
                    continue;
                }
            }
            const ssize_t read = ::recv(FSocket, chunk, sizeof chunk, 0);
            if (read <= 0)
                break;
            buffer.append(chunk, qsizetype(read));
        }
        return matching;
    }

private:
    int FSocket = -1;
};

} // namespace controltest
