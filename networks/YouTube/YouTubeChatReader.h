#pragma once
#include "networks/TChatSource.h"

#include <QDateTime>
#include <QString>

#include <vector>

class TFeedReading;
struct TNetworkFindings;

// One page of a live chat's messages, in the service's order (oldest first).
struct TYouTubeChatPage {
    // Empty when the answer gave none.
    QString NextPageToken;
    // The wait the service asks for before the next page; -1 when it named none.
    int PollingIntervalMs = -1;
    // Valid once the stream has gone offline: the chat is over.
    QDateTime OfflineAt;
    std::vector<TChatEvent> Events;
};

// The service's own account of an error answer; empty members when the body says nothing.
struct TYouTubeError {
    QString Message;
    // The first error's reason ("quotaExceeded", "liveChatEnded", ...).
    QString Reason;
    // The first detail's reason ("API_KEY_INVALID"), when there is one.
    QString DetailReason;
};

// The video ID in a watch address ("watch?v="), a short address ("youtu.be/"), a live address
// ("/live/") or a bare ID; empty when Text is none of these.
QString YouTubeVideoId(const QString& Text);
// The active live chat of the first video of a videos answer; empty, with Findings.Problem saying
// why, when the body is no such answer or the video has no live chat running.
QString ReadYouTubeLiveChatId(const QByteArray& Body, TNetworkFindings& Findings);
// Reads the text messages and Super Chats of a live chat messages answer as items, and its
// deletions and bans as removals, into Page; Findings.Problem says why a body gave no page.
void ReadYouTubeChat(
    const QByteArray& Body, TFeedReading& Reading, TYouTubeChatPage& Page, TNetworkFindings& Findings);
TYouTubeError ReadYouTubeError(const QByteArray& Body);
