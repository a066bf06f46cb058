#pragma once
#include "networks/TNetworkSource.h"

// Web Feed: an RSS 2.0, Atom 1.0 or JSON Feed 1.1 address, told apart by the answer. Requests are
// conditional (If-None-Match, If-Modified-Since) once the feed has sent its validators, so a feed
// that has not changed answers 304 and the items stay as they are.
class TWebFeedSource : public TNetworkSource {
public:
    TWebFeedSource();

protected:
    TAnswerReader NewAnswerReader() override;
    void PrepareRequest(QNetworkRequest& Request) override;
    bool AcceptSuccess(const QNetworkReply& Reply) override;
    void OnFindings(const TNetworkFindings& Findings) override;
    void ForgetPosition() override;

private:
    // The validators of the last answer read whole, and those of the answer being read.
    QByteArray FETag;
    QByteArray FLastModified;
    QByteArray FPendingETag;
    QByteArray FPendingLastModified;
};
