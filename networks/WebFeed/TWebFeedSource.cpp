#include "networks/WebFeed/TWebFeedSource.h"

#include "networks/WebFeed/WebFeedReader.h"

#include <QNetworkReply>

namespace {

TNetworkKind WebFeedKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("Web Feed"), QStringLiteral("Web Feed"), 10, 99999, nullptr };
    kind.DefaultRate = 60;
    kind.DefaultAddress = QStringLiteral("https://");
    kind.AddressCaption = QStringLiteral("Feed address:");
    kind.Credential = QStringLiteral("the feed address (the feed refuses it)");
    return kind;
}

} // namespace

TWebFeedSource::TWebFeedSource()
    : TNetworkSource(WebFeedKind())
{
}

TFeedSource::TAnswerReader TWebFeedSource::NewAnswerReader()
{
    // Built on the main thread: the reading gets copies only.
    return ReaderFor(
        [base = BaseAddress(), name = NetworkKind().Feed.Name](const QByteArray& Body, TFeedReading& Reading,
            TNetworkFindings& Findings) { ReadWebFeed(Body, Reading, WebPictures(base), name, Findings); });
}

void TWebFeedSource::PrepareRequest(QNetworkRequest& Request)
{
    Request.setRawHeader("Accept",
        "application/rss+xml, application/atom+xml, application/feed+json, application/json;q=0.9, "
        "application/xml;q=0.9, text/xml;q=0.9, */*;q=0.8");
    if (!FETag.isEmpty())
        Request.setRawHeader("If-None-Match", FETag);
    if (!FLastModified.isEmpty())
        Request.setRawHeader("If-Modified-Since", FLastModified);
}

bool TWebFeedSource::AcceptSuccess(const QNetworkReply& Reply)
{
    FPendingETag = Reply.rawHeader("ETag");
    FPendingLastModified = Reply.rawHeader("Last-Modified");
    return true;
}

void TWebFeedSource::OnFindings(const TNetworkFindings& Findings)
{
    TNetworkSource::OnFindings(Findings);
    // Only an answer read whole may make the next one conditional: a 304 would keep its gaps.
    if (Findings.Problem.isEmpty()) {
        FETag = FPendingETag;
        FLastModified = FPendingLastModified;
    }
}

void TWebFeedSource::ForgetPosition()
{
    FETag.clear();
    FLastModified.clear();
}
