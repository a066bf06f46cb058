#pragma once
#include "feeds/TFeedSource.h"

// Mass Relevance: posts are the root's "status" children. Requests carry "?limit=20" unless the
// URL already asks for a limit.
class TMassRelevanceSource : public TFeedSource {
public:
    TMassRelevanceSource();
    // The configured URL, with "?limit=20" appended when it has no "limit=" (case-sensitive).
    QString RequestURL() const override;

protected:
    static void ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading);
};
