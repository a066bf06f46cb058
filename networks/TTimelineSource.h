#pragma once
#include "networks/TNetworkSource.h"

// A network feed over a JSON API whose post IDs grow with time (Mastodon, X): it sends the "token"
// secret as a Bearer token when there is one, and after the first answer asks only for posts newer
// than the newest ID seen.
class TTimelineSource : public TNetworkSource {
public:
    using TNetworkSource::TNetworkSource;

    // The newest post ID seen; empty before the first answer and after a clear.
    QString SinceId() const { return FSinceId; }

protected:
    void PrepareRequest(QNetworkRequest& Request) override;
    void OnFindings(const TNetworkFindings& Findings) override;
    void ForgetPosition() override { FSinceId.clear(); }

private:
    QString FSinceId;
};
