#pragma once
#include "monitor/TSocketClient.h"
#include "monitor/TXMLPacket.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TXMLClient;
class TPacketQueueThread;

// Reply may be set to a new packet, which is then sent at once and freed.
using TPacketEvent = std::function<void(TXMLClient* Client, TXMLPacket* Packet, TXMLPacket*& Reply)>;
using TXMLClientEvent = std::function<void(TXMLClient* Client)>;

// A client that exchanges framed XML packets with one peer. Frame: little-endian signed
// 32-bit total (bytes after it), XML length L, stream count N (-1: streamed payload only),
// the UTF-8 document, N times (length, bytes), and with a streamed payload its 64-bit length;
// the payload itself follows the frame. Received packets are processed in arrival order on
// the process thread; every event runs on a transport thread, never on the main thread.
// Set the handlers before connecting.
class TXMLClient : public TSocketClient {
public:
    // Most packets the send thread queues; more are discarded.
    static constexpr int QueueLimit = 250;

    TXMLClient();
    // Closes, releases a waiting sender, lets the process thread work off its queue (15 s at
    // most, the rest is freed) and frees unsent packets of the send thread.
    ~TXMLClient() override;

    // A packet whose open root "packet" has "type" = Type and, when not empty, "subtype".
    static TXMLPacket* CreatePacket(const QString& Type, const QString& SubType = QString());
    // The same with "1" or "0" as subtype.
    static TXMLPacket* CreatePacket(const QString& Type, bool SubType);

    // Sends Packet as one frame; false when there is no packet, the client is not connected or
    // a write fails. With Reply, waits up to ReplyTimeoutMs for the next packet (of ReplyType
    // when not empty) and hands it over; Reply stays empty when none came (the result is still
    // true). SendTimeoutMs (0 = none) lets the reader drop a connection whose send hangs. The
    // packet is freed when FreeAfterSend, whatever the outcome. TXSize receives the total.
    bool SendPacket(TXMLPacket* Packet, std::unique_ptr<TXMLPacket>* Reply = nullptr, int SendTimeoutMs = 0,
        const QString& ReplyType = QString(), int ReplyTimeoutMs = 10000, qint32* TXSize = nullptr);
    // Queues Packet for the send thread (started on first use); discarded when QueueLimit
    // packets wait already.
    void SendPacketAsync(TXMLPacket* Packet);
    // Waits up to TimeoutMs for the next received packet of any type; false when none came.
    bool WaitForPacket(std::unique_ptr<TXMLPacket>& Packet, int TimeoutMs);
    // Reads the streamed payload after a received frame: first buffered bytes, then the socket,
    // never more than StreamSize; returns the count read (0 at the end or on error).
    qint64 ReadStream(char* Buffer, qint64 Size);
    // Bytes of the current streamed payload not yet read.
    qint64 StreamSize() const { return FStreamSize; }

    // Releases a waiting sender, then closes.
    void Close() override;

    // Set before connecting; false processes packets on the reader thread.
    void SetThreadedProcess(bool Value) { FThreadedProcess = Value; }

    void SetOnPacket(TPacketEvent Handler) { FOnPacket = std::move(Handler); }
    void SetOnConnect(TXMLClientEvent Handler) { FOnConnect = std::move(Handler); }
    void SetOnDisconnect(TXMLClientEvent Handler) { FOnDisconnect = std::move(Handler); }
    void SetOnConnectFailure(TXMLClientEvent Handler) { FOnConnectFailure = std::move(Handler); }
    void SetOnReconnect(TXMLClientEvent Handler) { FOnReconnect = std::move(Handler); }

protected:
    void DoDisconnected() override;
    void DoConnectFailed() override;
    void DoResolveFailed() override;
    void DoDataAvailable() override;
    void DoConnected() override;
    void DoKeepAliveDue() override;
    void DoReconnectDue() override;
    void DoStateChanged() override;
    void DoSendTimedOut() override;

private:
    static void Fire(const TXMLClientEvent& Handler, TXMLClient* Client);
    bool WriteFrame(TXMLPacket& Packet, qint32* TXSize);
    // Consumes every complete frame in the receive buffer.
    void ParseBuffer();
    // A packet from one frame, or nullptr when the frame is malformed.
    TXMLPacket* DecodeFrame(const char* Frame, qint32 Size);
    // False when the connection closed while a streamed payload was being consumed.
    bool Dispatch(TXMLPacket* Packet);
    void ProcessPacket(TXMLPacket* Packet);
    void SkipStream();
    void ArmReply(const QString& ReplyType);
    std::unique_ptr<TXMLPacket> AwaitReply(int TimeoutMs);
    void ReleaseReplyWaiter();

    TPacketEvent FOnPacket;
    TXMLClientEvent FOnConnect, FOnDisconnect, FOnConnectFailure, FOnResolveFailure, FOnReconnect,
        FOnStateChanged, FOnSendTimeout;
    bool FThreadedProcess = true;

    // Receive side: used by the reader thread, and by a payload reader while the reader waits.
    QByteArray FBuffer;
    qint64 FReadPos = 0;
    qint32 FFrameSize = 0;
    bool FInFrame = false;
    std::atomic<qint64> FStreamSize { 0 };

    // The awaited-reply slot; FReplyWaitLock lets one reply-waiting sender in at a time.
    std::mutex FReplyWaitLock;
    std::mutex FReplyLock;
    std::condition_variable FReplyArrived;
    bool FReplyArmed = false;
    QString FReplyType;
    std::unique_ptr<TXMLPacket> FReply;

    std::unique_ptr<TPacketQueueThread> FProcessThread;
    std::mutex FSendThreadLock;
    std::unique_ptr<TPacketQueueThread> FSendThread;
};
