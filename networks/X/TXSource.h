#pragma once
#include "networks/TTimelineSource.h"

// X: the recent search of API v2 (/2/tweets/search/recent) with an app-only Bearer token, the
// authors and media expanded. After the first answer only newer posts are asked for (since_id).
class TXSource : public TTimelineSource {
public:
    TXSource();

    QString RequestURL() const override;

protected:
    TAnswerReader NewAnswerReader() override;
    // The search answers nobody without a Bearer token.
    QString MissingCredential() const override;
};
