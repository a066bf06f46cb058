/*
 * Builds the bytes of an outgoing packet and parses those of a received one, both around one XML
 * document. TakeDocumentBytes finishes the document and puts msgid and sc on its root;
 * LoadDocument reads them back along with type and subtype. A received streamed payload adds a
 * gate shared with the connection's reader, which ReleaseStream opens, at the latest from the
 * destructor.
 */
#include "monitor/TXMLPacket.h"

#include <chrono>

void TStreamGate::Open()
{
    {
        std::lock_guard guard(FLock);
        FOpen = true;
    }
    FOpened.notify_all();
}

bool TStreamGate::WaitOpen(int TimeoutMs)
{
    std::unique_lock guard(FLock);
    // The predicate covers spurious wake-ups and a gate opened before the wait began, which
    // returns true at once.
    return FOpened.wait_for(guard, std::chrono::milliseconds(TimeoutMs), [this] { return FOpen; });
}

TXMLPacket::TXMLPacket()
{
    FData.SetWriteDocType(false);
}

TXMLPacket::~TXMLPacket()
{
    ReleaseStream();
}

void TXMLPacket::AddStream(std::unique_ptr<QIODevice> Stream)
{
    if (Stream)
        FStreams.push_back(std::move(Stream));
}

QIODevice* TXMLPacket::Stream(int Index) const
{
    return Index >= 0 && Index < StreamCount() ? FStreams[size_t(Index)].get() : nullptr;
}

void TXMLPacket::SetStreamingStream(QIODevice* Stream, TStreamProgressEvent Progress)
{
    FStreamingStream = Stream;
    FOnStreamProgress = std::move(Progress);
}

void TXMLPacket::DetachStreamingStream()
{
    FStreamingStream = nullptr;
    FOnStreamProgress = nullptr;
}

void TXMLPacket::ReleaseStream()
{
    if (FStreamGate)
        FStreamGate->Open();
}

QByteArray TXMLPacket::TakeDocumentBytes()
{
    // Raw data bypasses the steps below, so it gets no msgid or sc. The test is for null: an empty
    // but non-null array still counts as set.
    if (!FRawData.isNull())
        return std::exchange(FRawData, QByteArray());
    while (FData.ElementsOpen() > 0)
        FData.CloseElement();
    if (FData.SetRoot()) {
        // A packet sent again keeps its attributes single.
        if (!FMessageID.isNull() && !FData.AttribExists(QStringLiteral("msgid")))
            FData.AddAttrib(QStringLiteral("msgid"), FMessageID.toString(QUuid::WithBraces).toUpper());
        if (FStreamingStream && !FData.AttribExists(QStringLiteral("sc")))
            FData.AddAttrib(QStringLiteral("sc"), qint32(1));
    }
    QByteArray bytes;
    FData.SaveToString(bytes);
    return bytes;
}

int TXMLPacket::LoadDocument(const char* Bytes, int Size)
{
    FData.Clear();
    FData.LoadFromBuffer(Bytes, Size);
    if (!FData.SetRoot())
        return 0;
    FPacketType = FData.GetAttrib(QStringLiteral("type")).AsString();
    FPacketSubType = FData.GetAttrib(QStringLiteral("subtype")).AsString();
    FMessageID = FData.GetAttrib(QStringLiteral("msgid")).AsGUID(QUuid());
    return FData.GetAttrib(QStringLiteral("sc")).AsInteger(0);
}
