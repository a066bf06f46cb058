#pragma once
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QIODevice;

// Called after each chunk of a stream is sent: bytes sent so far and the total.
using TStreamProgressEvent = std::function<void(qint64 Done, qint64 Total)>;

// A thin blocking IPv4 TCP socket. Every failing call records its error code in LastError,
// and from then on the socket counts as not connected. The handle may be used by one reading
// and one writing thread at a time; Shutdown may be called from any thread to unblock both.
class TdsSocket {
public:
    TdsSocket();
    ~TdsSocket();
    TdsSocket(const TdsSocket&) = delete;
    TdsSocket& operator=(const TdsSocket&) = delete;

    // Resolves Host: a dotted IPv4 address as is, else the first IPv4 address of the name;
    // an empty string when it cannot be resolved.
    static QString Resolve(const QString& Host);

    // Creates a fresh TCP handle (closing any previous one) with no-delay and the buffer sizes;
    // false with LastError set when the system refuses.
    bool CreateSocket();
    // Blocking connect to an IPv4 address; false with LastError set on failure.
    bool Connect(const QString& Address, quint16 Port);
    // Ends both directions so that blocked reads and writes return; the handle stays open.
    void Shutdown();
    // Closes the handle; Connected is false afterwards. Harmless when already closed.
    void Close();

    // Waits up to TimeoutMs for incoming data: 1 data (or end of stream), 0 time-out, -1 error.
    int WaitForData(int TimeoutMs);
    // Reads at most Size bytes: the count read, 0 when the peer closed (recorded as a
    // connection reset), -1 on error.
    int ReceiveBuf(void* Buffer, int Size);
    // Sends all Size bytes; false (LastError set) when any write fails.
    bool SendBuf(const void* Buffer, qint64 Size);
    // Sends Count bytes of Stream from its position in SendPacketSize chunks, calling
    // Progress (when set) per chunk; false when the stream runs dry or a write fails.
    bool SendStream(QIODevice& Stream, qint64 Count, const TStreamProgressEvent& Progress = {});

    int Handle() const { return FHandle; }
    int LastError() const { return FLastError; }
    bool Connected() const { return FConnected && FHandle >= 0 && FLastError == 0; }
    QString Address() const;
    quint16 Port() const { return FPort; }
    QString RemoteAddress() const;
    void ResetBytesWritten() { FBytesWritten = 0; }

    bool LowLatencyOverBandWidth() const { return FLowLatencyOverBandWidth; }
    // Takes effect when the next handle is created.
    void SetLowLatencyOverBandWidth(bool Value) { FLowLatencyOverBandWidth = Value; }
    int SendPacketSize() const { return FSendPacketSize; }
    // Values above 8192 also give the handle 64 KiB send and receive buffers; 0 or less is ignored.
    void SetSendPacketSize(int Value);

private:
    bool Fail(int Error);
    void ApplyBufferSizes();

    std::atomic<int> FHandle { -1 };
    std::atomic<int> FLastError { 0 };
    std::atomic<bool> FConnected { false };
    std::atomic<bool> FClosedGracefully { false };
    std::atomic<bool> FLowLatencyOverBandWidth { true };
    std::atomic<int> FSendPacketSize { 65536 };
    std::atomic<qint64> FBytesWritten { 0 };
    std::atomic<quint16> FPort { 0 };
    std::atomic<quint16> FRemotePort { 0 };
    mutable std::mutex FAddressLock;
    QString FAddress, FRemoteAddress;
};
