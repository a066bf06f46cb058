#pragma once
#include "gvengine/gvFrameRing.h"

#include <QImage>
#include <QString>

// The writing end of one frame ring. Publish may run on any one thread while the beats run on
// another: they touch only the header's atomic fields.
class TgvFrameRingWriter {
public:
    TgvFrameRingWriter() = default;
    TgvFrameRingWriter(const TgvFrameRingWriter&) = delete;
    TgvFrameRingWriter& operator=(const TgvFrameRingWriter&) = delete;
    // Unlinks the object, so a reader sees the writer gone at once.
    ~TgvFrameRingWriter();

    // Creates the object Name for pictures of Width x Height, replacing one a previous run left
    // behind; false (and a warning in the log) when the system refuses it.
    bool Open(const QString& Name, int Width, int Height, int FramesPerSecond);
    bool IsOpen() const { return FHeader != nullptr; }
    QString Name() const { return FName; }
    QSize Size() const;

    // Tells readers the writer is alive.
    void Beat();
    // Whether a reader polled lately.
    bool ReaderPresent() const;
    // Copies Picture (premultiplied BGRA of the ring's size) into the next slot and names it the
    // newest; a picture of another size or format is refused (false).
    bool Publish(const QImage& Picture, quint64 FrameNumber);

private:
    QString FName;
    gv_frame_ring_header* FHeader = nullptr;
    size_t FMappedSize = 0;
};

// CLOCK_MONOTONIC in nanoseconds, the clock of the ring's beats.
quint64 gvMonotonicNs();
