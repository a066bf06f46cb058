#pragma once
#include <QByteArray>
#include <QString>

class TFeedReading;
struct TNetworkFindings;

// Reads an app.bsky.feed.searchPosts answer ("posts" of post views) into posts, in the answer's
// order. A post or author carrying one of the labels porn, sexual, nudity, graphic-media or gore
// is skipped unless IncludeLabelled. Findings.Newest gets the newest time seen (indexedAt, else
// createdAt) as an ISO 8601 text. Safe on any thread.
void ReadBlueskySearch(
    const QByteArray& Body, bool IncludeLabelled, TFeedReading& Reading, TNetworkFindings& Findings);
// The public web address of the post at the AT URI Uri by Handle.
QString BlueskyPostLink(const QString& Handle, const QString& Uri);
