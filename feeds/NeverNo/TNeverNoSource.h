#pragma once
#include "feeds/TFeedSource.h"

// Never.No: posts are the root's "entry" children, each a list of "field" elements told apart by
// their "name" attribute.
class TNeverNoSource : public TFeedSource {
public:
    TNeverNoSource();

protected:
    static void ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading);
};
