#pragma once
#include <QByteArray>

class TFeedReading;
struct TNetworkFindings;

// Reads an X API v2 recent-search answer ("data" with the "users" and "media" of "includes") into
// posts, in the answer's order. Findings.Newest gets "meta.newest_id", else the newest ID read. Safe
// on any thread.
void ReadXSearch(const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings);
// The profile picture address in its larger size: "_normal" just before the file extension becomes
// "_bigger"; nothing else in the address changes.
QString BiggerProfileImage(const QString& Url);
