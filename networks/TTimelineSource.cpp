/*
 * Sends the stored token with each request and advances FSinceId from the findings of a merged
 * reading.
 */
#include "networks/TTimelineSource.h"

#include <QNetworkRequest>

void TTimelineSource::PrepareRequest(QNetworkRequest& Request)
{
    Request.setRawHeader("Accept", "application/json");
    const QString token = Secret(QStringLiteral("token")).trimmed();
    if (!token.isEmpty())
        Request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
}

void TTimelineSource::OnFindings(const TNetworkFindings& Findings)
{
    TNetworkSource::OnFindings(Findings);
    // An answer holding only older posts leaves the position where it was.
    if (IsNewerId(Findings.Newest, FSinceId))
        FSinceId = Findings.Newest;
}
