#pragma once
#include "feeds/TFeedSource.h"

// Arktan: posts are the root's "entries" children, activity-stream style ("object", "actor", "geo").
class TArktanSource : public TFeedSource {
public:
    TArktanSource();

protected:
    static void ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading);
};
