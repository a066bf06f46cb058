// Sends arbitrary bytes to the packet client over a real loopback connection, as a peer would,
// and lets the client's receiver read, frame and hand on what arrived. The peer ends each
// input by closing its side, so a frame or streamed payload cut short ends with the connection.
#include "monitor/TXMLClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Reads a received packet the way a handler would: its document, streams and streamed payload.
void ReadPacket(TXMLClient* Client, TXMLPacket* Packet, TXMLPacket*& Reply)
{
    TXMLUnicode& data = Packet->Data();
    if (data.SetRoot()) {
        while (data.Next(QStringLiteral("item"))) {
            data.GetAttrib(QStringLiteral("id")).AsInteger(0);
            data.GetText().AsString();
        }
    }
    for (int i = 0; i < Packet->StreamCount(); ++i)
        Packet->Stream(i)->readAll();
    if (Packet->HasStreamingStream()) {
        char chunk[1024];
        for (int i = 0; i < 3 && Client->ReadStream(chunk, sizeof chunk) > 0; ++i) { }
    }
    if (Packet->PacketType() == QLatin1String("ping"))
        Reply = TXMLClient::CreatePacket(QStringLiteral("pong"), true);
}

// The client with its receiver driven by the fuzzer instead of a reader thread.
class TFuzzClient : public TXMLClient {
public:
    TFuzzClient()
    {
        SetThreadedProcess(false);
        SetOnPacket(ReadPacket);
    }

    // Reads the connection until the peer's end, as the reader thread would.
    void ReadAll()
    {
        DoConnected();
        while (Socket().Connected() && Socket().WaitForData(5000) > 0)
            DoDataAvailable();
    }
};

struct TLoopback {
    int Listener = -1;
    quint16 Port = 0;
    TFuzzClient Client;

    TLoopback()
    {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(Listener, 4) != 0
            || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        Port = ntohs(address.sin_port);
    }
};

TLoopback& Loopback()
{
    static TLoopback loopback;
    return loopback;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // The peer writes everything before the client reads: stay well inside the socket buffers.
    if (Size > 32768)
        return 0;
    TLoopback& loopback = Loopback();
    TdsSocket& socket = loopback.Client.Socket();
    if (!socket.CreateSocket() || !socket.Connect(QStringLiteral("127.0.0.1"), loopback.Port))
        std::abort();
    const int peer = ::accept4(loopback.Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        std::abort();
    for (size_t sent = 0; sent < Size;) {
        const ssize_t count = ::send(peer, Data + sent, Size - sent, MSG_NOSIGNAL);
        if (count <= 0)
            std::abort();
        sent += size_t(count);
    }
    ::shutdown(peer, SHUT_WR);
    loopback.Client.ReadAll();
    socket.Close();
    ::close(peer);
    return 0;
}
