#pragma once
#include "foundation/TXMLUnicode.h"
#include "monitor/TdsSocket.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUuid>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class TXMLClient;

// Holds back the reader of a connection while a received packet's streamed payload is read
// from the same socket; opened when the payload's consumer is done.
class TStreamGate {
public:
    void Open();
    // Waits up to TimeoutMs; true once opened.
    bool WaitOpen(int TimeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// One framed packet: the XML document whose root "packet" carries the type and subtype, the
// attached streams and an optional streamed payload. Not thread-safe.
class TXMLPacket {
public:
    TXMLPacket();
    // Frees the attached streams and, for a received packet with a streamed payload, lets the
    // connection's reader go on.
    ~TXMLPacket();
    TXMLPacket(const TXMLPacket&) = delete;
    TXMLPacket& operator=(const TXMLPacket&) = delete;

    const QString& PacketType() const { return FPacketType; }
    void SetPacketType(const QString& Value) { FPacketType = Value; }
    const QString& PacketSubType() const { return FPacketSubType; }
    void SetPacketSubType(const QString& Value) { FPacketSubType = Value; }
    // True when the subtype is "1".
    bool Success() const { return FPacketSubType == QLatin1String("1"); }
    // The document (written without XML declaration).
    TXMLUnicode& Data() { return FData; }

    // Takes ownership; the stream is sent from its position, which is restored afterwards.
    void AddStream(std::unique_ptr<QIODevice> Stream);
    int StreamCount() const { return int(FStreams.size()); }
    // The stream at Index, or nullptr when out of range.
    QIODevice* Stream(int Index) const;

    // A payload sent after the frame, not owned; Progress (optional) is called per chunk.
    void SetStreamingStream(QIODevice* Stream, TStreamProgressEvent Progress = {});
    QIODevice* StreamingStream() const { return FStreamingStream; }
    const TStreamProgressEvent& OnStreamProgress() const { return FOnStreamProgress; }
    // Forgets the streaming stream (after it has been sent).
    void DetachStreamingStream();
    // Received: a streamed payload follows the frame (read it with TXMLClient::ReadStream).
    bool HasStreamingStream() const { return FHasStreamingStream; }
    void SetHasStreamingStream(bool Value) { FHasStreamingStream = Value; }

    bool FreeAfterSend() const { return FFreeAfterSend; }
    void SetFreeAfterSend(bool Value) { FFreeAfterSend = Value; }
    bool FreeAfterProcess() const { return FFreeAfterProcess; }
    // The client that received the packet, or nullptr.
    TXMLClient* Client() const { return FClient; }
    void SetClient(TXMLClient* Value) { FClient = Value; }

    // Closes every open element, marks a streaming stream with "sc" = 1 on the root, and returns
    // the bytes to send: the raw data when set (released here), else the UTF-8 document.
    QByteArray TakeDocumentBytes();
    // Parses a received document and takes type, subtype and msgid from its root; returns the
    // root's "sc" value (0 when absent). An unparsable document leaves type and subtype empty.
    int LoadDocument(const char* Bytes, int Size);

    // Received with a streamed payload: the connection's reader waits on this gate.
    void SetStreamGate(std::shared_ptr<TStreamGate> Gate) { FStreamGate = std::move(Gate); }
    // Tells the connection that the streamed payload has been read; harmless when there is none.
    void ReleaseStream();

private:
    QString FPacketType, FPacketSubType;
    TXMLUnicode FData;
    std::vector<std::unique_ptr<QIODevice>> FStreams;
    QIODevice* FStreamingStream = nullptr;
    TStreamProgressEvent FOnStreamProgress;
    bool FHasStreamingStream = false;
    QUuid FMessageID;
    QByteArray FRawData;
    bool FFreeAfterSend = true;
    bool FFreeAfterProcess = true;
    TXMLClient* FClient = nullptr;
    std::shared_ptr<TStreamGate> FStreamGate;
};
