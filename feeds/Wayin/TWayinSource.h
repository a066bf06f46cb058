#pragma once
#include "feeds/TFeedSource.h"

// Wayin: posts are the "tweet" children of the root's "tweets" child.
class TWayinSource : public TFeedSource {
public:
    TWayinSource();

protected:
    static void ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading);
};
