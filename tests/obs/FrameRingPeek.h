#pragma once
// A test's own look into a frame ring, read the way the OBS source reads it.
#include "gvengine/gvFrameRing.h"

#include <QImage>
#include <QString>

namespace obstest {

// The newest complete frame of the ring Name (premultiplied ARGB32), or a null image.
QImage PeekNewestFrame(const QString& Name);
// Whether a reader polled the ring Name lately.
bool RingHasReader(const QString& Name);
// Puts an object under Name whose header is garbage; false when the system refused it.
bool WriteDamagedRing(const QString& Name);

} // namespace obstest
