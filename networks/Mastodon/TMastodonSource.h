#pragma once
#include "networks/TTimelineSource.h"

// Mastodon: the public posts of a hashtag on an instance (/api/v1/timelines/tag/{tag}), anonymous
// unless an access token is given for an instance that requires one. After the first answer only
// posts newer than the newest seen are asked for (since_id).
class TMastodonSource : public TTimelineSource {
public:
    TMastodonSource();

    QString RequestURL() const override;

protected:
    TAnswerReader NewAnswerReader() override;
};
