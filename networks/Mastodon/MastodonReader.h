#pragma once
#include <QByteArray>

class TFeedReading;
struct TNetworkFindings;

struct TMastodonOptions {
    bool ExcludeBoosts = true;
    bool IncludeContentWarnings = false;
};

// Reads a Mastodon timeline answer (a JSON array of Status entities) into posts, in the answer's
// order. A boost becomes the boosted post (its ID), or is skipped when ExcludeBoosts; a post with a
// content warning or marked sensitive is skipped unless IncludeContentWarnings. Findings.Newest gets
// the newest status ID of the answer, skipped ones included. Safe on any thread.
void ReadMastodonTimeline(const QByteArray& Body, const TMastodonOptions& Options, TFeedReading& Reading,
    TNetworkFindings& Findings);
