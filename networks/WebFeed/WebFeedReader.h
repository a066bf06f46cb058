#pragma once
#include "networks/NetworkPost.h"

#include <QByteArray>

class TFeedReading;
struct TNetworkFindings;

// Reads an RSS 2.0 (or RSS 1.0), Atom 1.0 or JSON Feed 1.1 document, told apart by its content, into
// posts in document order (Media RSS pictures included). A body that is none of them yields no posts
// and a Problem. FallbackSource names the posts of a feed without a title. Safe on any thread.
void ReadWebFeed(const QByteArray& Body, TFeedReading& Reading, const TPictureResolver& Pictures,
    const QString& FallbackSource, TNetworkFindings& Findings);
