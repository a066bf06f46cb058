#include "monitor/TXMLClient.h"

#include "foundation/CurrentException.h"
#include "foundation/TmkLogFile.h"
#include "monitor/TPacketQueueThread.h"

#include <QBuffer>
#include <QtEndian>

#include <chrono>
#include <limits>

namespace {

constexpr int ReadBlockSize = 65536;
constexpr int DrainLimitMs = 15000;

qint32 ReadInt32(const char* Bytes)
{
    return qFromLittleEndian<qint32>(Bytes);
}

void AppendInt32(QByteArray& Bytes, qint32 Value)
{
    char raw[4];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 4);
}

void AppendInt64(QByteArray& Bytes, qint64 Value)
{
    char raw[8];
    qToLittleEndian(Value, raw);
    Bytes.append(raw, 8);
}

qint64 Remaining(QIODevice& Stream)
{
    return Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Stream.pos();
}

void Discard(TXMLPacket* Packet)
{
    if (Packet && Packet->FreeAfterSend())
        delete Packet;
}

} // namespace

TXMLClient::TXMLClient()
    // Received packets are processed in arrival order, off the reader thread; at the end the
    // queue is worked off for a while before the rest is freed.
    : FProcessThread(std::make_unique<TPacketQueueThread>(
        "XMLClientProcess", [this](TXMLPacket* Packet) { ProcessPacket(Packet); },
        [](TXMLPacket* Packet) { delete Packet; }, 0, DrainLimitMs))
{
}

TXMLClient::~TXMLClient()
{
    Shutdown();
    {
        std::lock_guard guard(FSendThreadLock);
        FSendThread.reset();
    }
    FProcessThread.reset();
    std::lock_guard guard(FReplyLock);
    FReply.reset();
}

TXMLPacket* TXMLClient::CreatePacket(const QString& Type, const QString& SubType)
{
    auto* packet = new TXMLPacket;
    packet->SetPacketType(Type);
    packet->SetPacketSubType(SubType);
    TXMLUnicode& data = packet->Data();
    data.CreateElement(QStringLiteral("packet"));
    data.AddAttrib(QStringLiteral("type"), Type);
    if (!SubType.isEmpty())
        data.AddAttrib(QStringLiteral("subtype"), SubType);
    return packet;
}

TXMLPacket* TXMLClient::CreatePacket(const QString& Type, bool SubType)
{
    return CreatePacket(Type, SubType ? QStringLiteral("1") : QStringLiteral("0"));
}

void TXMLClient::Fire(const TXMLClientEvent& Handler, TXMLClient* Client)
{
    if (Handler)
        Handler(Client);
}

bool TXMLClient::SendPacket(TXMLPacket* Packet, std::unique_ptr<TXMLPacket>* Reply, int SendTimeoutMs,
    const QString& ReplyType, int ReplyTimeoutMs, qint32* TXSize)
{
    if (!Packet)
        return false;
    std::unique_ptr<TXMLPacket> owned(Packet->FreeAfterSend() ? Packet : nullptr);
    if (!Connected())
        return false;
    // One reply-waiting sender at a time: the slot has room for one.
    std::unique_lock<std::mutex> replyTurn;
    if (Reply) {
        replyTurn = std::unique_lock(FReplyWaitLock);
        Reply->reset();
        ArmReply(ReplyType);
    }
    bool sent;
    {
        std::lock_guard guard(SendLock());
        DisableTimeout();
        BeginSend(SendTimeoutMs);
        sent = WriteFrame(*Packet, TXSize);
        EndSend();
        EnableTimeout();
    }
    if (sent)
        MarkUsed();
    if (Reply) {
        if (sent)
            *Reply = AwaitReply(ReplyTimeoutMs);
        else
            ReleaseReplyWaiter();
    }
    return sent;
}

bool TXMLClient::WriteFrame(TXMLPacket& Packet, qint32* TXSize)
{
    TdsSocket& socket = Socket();
    if (!socket.Connected())
        return false;
    const QByteArray document = Packet.TakeDocumentBytes();
    qint64 total = 8 + document.size();
    std::vector<qint64> lengths;
    for (int i = 0; i < Packet.StreamCount(); ++i) {
        lengths.push_back(Remaining(*Packet.Stream(i)));
        total += 4 + lengths.back();
    }
    QIODevice* streaming = Packet.StreamingStream();
    const qint64 streamingLength = streaming ? Remaining(*streaming) : 0;
    if (streaming)
        total += 8;
    if (total > std::numeric_limits<qint32>::max())
        return false;
    if (TXSize)
        *TXSize = qint32(total);

    QByteArray head;
    head.reserve(12 + document.size());
    AppendInt32(head, qint32(total));
    AppendInt32(head, qint32(document.size()));
    AppendInt32(head, Packet.StreamCount());
    head.append(document);
    socket.ResetBytesWritten();
    if (!socket.SendBuf(head.constData(), head.size()))
        return false;
    for (int i = 0; i < Packet.StreamCount(); ++i) {
        QIODevice& stream = *Packet.Stream(i);
        QByteArray length;
        AppendInt32(length, qint32(lengths[i]));
        const qint64 position = stream.pos();
        const bool ok = socket.SendBuf(length.constData(), 4) && socket.SendStream(stream, lengths[i]);
        stream.seek(position);
        if (!ok)
            return false;
    }
    if (streaming) {
        QByteArray length;
        AppendInt64(length, streamingLength);
        const bool ok = socket.SendBuf(length.constData(), 8)
            && socket.SendStream(*streaming, streamingLength, Packet.OnStreamProgress());
        Packet.DetachStreamingStream();
        if (!ok)
            return false;
    }
    return true;
}

void TXMLClient::SendPacketAsync(TXMLPacket* Packet)
{
    if (!Packet)
        return;
    std::lock_guard guard(FSendThreadLock);
    // Queued packets go out in order, so that callers never wait for the network.
    if (!FSendThread)
        FSendThread = std::make_unique<TPacketQueueThread>(
            "XMLClientSendThread", [this](TXMLPacket* Packet) { SendPacket(Packet); }, Discard, QueueLimit,
            0);
    if (!FSendThread->Add(Packet))
        Discard(Packet);
}

bool TXMLClient::WaitForPacket(std::unique_ptr<TXMLPacket>& Packet, int TimeoutMs)
{
    std::lock_guard turn(FReplyWaitLock);
    ArmReply(QString());
    Packet = AwaitReply(TimeoutMs);
    return Packet != nullptr;
}

void TXMLClient::ArmReply(const QString& ReplyType)
{
    std::lock_guard guard(FReplyLock);
    FReply.reset();
    FReplyType = ReplyType;
    FReplyArmed = true;
}

std::unique_ptr<TXMLPacket> TXMLClient::AwaitReply(int TimeoutMs)
{
    std::unique_lock guard(FReplyLock);
    FReplyArrived.wait_for(guard, std::chrono::milliseconds(TimeoutMs), [this] { return !FReplyArmed; });
    FReplyArmed = false;
    return std::move(FReply);
}

void TXMLClient::ReleaseReplyWaiter()
{
    {
        std::lock_guard guard(FReplyLock);
        FReplyArmed = false;
    }
    FReplyArrived.notify_all();
}

void TXMLClient::Close()
{
    ReleaseReplyWaiter();
    TSocketClient::Close();
}

qint64 TXMLClient::ReadStream(char* Buffer, qint64 Size)
{
    const qint64 wanted = qMin<qint64>(Size, FStreamSize);
    if (wanted <= 0)
        return 0;
    const qint64 buffered = FBuffer.size() - FReadPos;
    qint64 count;
    if (buffered > 0) {
        count = qMin(wanted, buffered);
        memcpy(Buffer, FBuffer.constData() + FReadPos, size_t(count));
        FReadPos += count;
    } else {
        count = qMax(0, Socket().ReceiveBuf(Buffer, int(qMin<qint64>(wanted, ReadBlockSize))));
    }
    FStreamSize -= count;
    return count;
}

void TXMLClient::SkipStream()
{
    QByteArray scrap(ReadBlockSize, Qt::Uninitialized);
    while (FStreamSize > 0 && ReadStream(scrap.data(), scrap.size()) > 0) { }
    FStreamSize = 0;
}

void TXMLClient::DoDataAvailable()
{
    const qint64 used = FBuffer.size();
    FBuffer.resize(used + ReadBlockSize);
    const int count = Socket().ReceiveBuf(FBuffer.data() + used, ReadBlockSize);
    FBuffer.resize(used + qMax(count, 0));
    if (count > 0)
        ParseBuffer();
}

void TXMLClient::ParseBuffer()
{
    for (;;) {
        const qint64 available = FBuffer.size() - FReadPos;
        if (!FInFrame) {
            if (available < 4)
                break;
            const qint32 total = ReadInt32(FBuffer.constData() + FReadPos);
            FReadPos += 4;
            if (total < 0) {
                Log(QStringLiteral("Invalid socket size %1 message received.").arg(total));
                continue;
            }
            FFrameSize = total;
            FInFrame = true;
            continue;
        }
        if (available < FFrameSize)
            break;
        const char* frame = FBuffer.constData() + FReadPos;
        FReadPos += FFrameSize;
        FInFrame = false;
        TXMLPacket* packet = DecodeFrame(frame, FFrameSize);
        if (packet && !Dispatch(packet))
            return;
    }
    // Compact in place: the buffer keeps its capacity between frames.
    if (FReadPos >= FBuffer.size())
        FBuffer.resize(0);
    else if (FReadPos > 0)
        FBuffer.remove(0, FReadPos);
    FReadPos = 0;
}

TXMLPacket* TXMLClient::DecodeFrame(const char* Frame, qint32 Size)
{
    // Sizes come from the peer: a frame whose parts do not fit is dropped whole.
    if (Size < 8)
        return nullptr;
    const qint32 length = ReadInt32(Frame);
    const qint32 count = ReadInt32(Frame + 4);
    qint64 position = 8;
    if (length < 0 || length > Size - position)
        return nullptr;
    auto packet = std::make_unique<TXMLPacket>();
    packet->SetFreeAfterSend(false);
    packet->SetClient(this);
    const int sc = packet->LoadDocument(Frame + position, length);
    position += length;
    for (qint32 i = 0; i < count; ++i) {
        if (Size - position < 4)
            return nullptr;
        const qint32 streamLength = ReadInt32(Frame + position);
        position += 4;
        if (streamLength < 0 || streamLength > Size - position)
            return nullptr;
        auto stream = std::make_unique<QBuffer>();
        stream->setData(Frame + position, streamLength);
        stream->open(QIODevice::ReadOnly);
        packet->AddStream(std::move(stream));
        position += streamLength;
    }
    packet->SetHasStreamingStream(sc > 0 || count == -1);
    if (packet->HasStreamingStream()) {
        if (Size - position < 8)
            return nullptr;
        FStreamSize = qMax<qint64>(0, qFromLittleEndian<qint64>(Frame + position));
    }
    return packet.release();
}

bool TXMLClient::Dispatch(TXMLPacket* Packet)
{
    std::shared_ptr<TStreamGate> gate;
    if (Packet->HasStreamingStream()) {
        gate = std::make_shared<TStreamGate>();
        Packet->SetStreamGate(gate);
    }
    if (FThreadedProcess)
        FProcessThread->Add(Packet);
    else
        ProcessPacket(Packet);
    if (!gate)
        return true;
    // The payload is read from this socket by the packet's consumer; wait until it is done.
    // When the connection closes meanwhile, the receive state is left to the consumer.
    while (!gate->WaitOpen(100)) {
        if (ReaderStopping())
            return false;
    }
    SkipStream();
    return true;
}

void TXMLClient::ProcessPacket(TXMLPacket* Packet)
{
    MarkUsed();
    {
        std::lock_guard guard(FReplyLock);
        if (FReplyArmed && (FReplyType.isEmpty() || FReplyType == Packet->PacketType())) {
            FReply.reset(Packet);
            FReplyArmed = false;
            FReplyArrived.notify_all();
            return;
        }
    }
    TXMLPacket* reply = nullptr;
    if (FOnPacket) {
        try {
            FOnPacket(this, Packet, reply);
        } catch (...) {
            // A faulty handler must not stop the processing of later packets.
            LogCurrentException(QStringLiteral("XML Client OnPacket"));
        }
    }
    Packet->ReleaseStream();
    if (reply)
        SendPacket(reply);
    if (Packet->FreeAfterProcess())
        delete Packet;
}

void TXMLClient::DoDisconnected()
{
    // Nothing more can arrive on this connection.
    ReleaseReplyWaiter();
    Fire(FOnDisconnect, this);
}

void TXMLClient::DoConnectFailed()
{
    Fire(FOnConnectFailure, this);
}

void TXMLClient::DoResolveFailed()
{
    Fire(FOnResolveFailure, this);
}

void TXMLClient::DoConnected()
{
    // A new connection starts a new byte stream; the old reader has ended.
    FBuffer.clear();
    FReadPos = 0;
    FInFrame = false;
    FStreamSize = 0;
    try {
        Fire(FOnConnect, this);
    } catch (...) {
        LogCurrentException(QStringLiteral("XML Client OnConnect"));
    }
}

void TXMLClient::DoKeepAliveDue()
{
    SendPacket(CreatePacket(QStringLiteral("noop")));
}

void TXMLClient::DoReconnectDue()
{
    Fire(FOnReconnect, this);
}

void TXMLClient::DoStateChanged()
{
    Fire(FOnStateChanged, this);
}

void TXMLClient::DoSendTimedOut()
{
    Fire(FOnSendTimeout, this);
}
