#pragma once
#include "networks/TChatSource.h"

#include <QDateTime>

class QTimer;
struct TYouTubeChatPage;

// YouTube live chat: finds the video's active chat (videos, liveStreamingDetails), then follows
// its pages of messages, each asked for no sooner than the service's polling interval and the
// source's refresh period. When the stream goes offline polling stops and the health says "chat
// ended"; new settings start again.
class TYouTubeSource : public TChatSource {
public:
    TYouTubeSource();
    ~TYouTubeSource() override;

    // Skipped before the wait the service asked for has passed, and once the chat has ended.
    void RefreshData() override;
    QString RequestURL() const override;
    void SetAutoRefresh(bool Enabled) override;

    // The chat being read; empty until the video's answer named it.
    QString LiveChatId() const { return FLiveChatId; }
    bool ChatEnded() const { return FChatEnded; }

protected:
    TAnswerReader NewAnswerReader() override;
    void OnFindings(const TNetworkFindings& Findings) override;
    bool AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body) override;
    void ForgetPosition() override;
    QString MissingCredential() const override;

private:
    void SchedulePoll(int DelayMs);
    void EndChat();

    QString FLiveChatId;
    QString FPageToken;
    bool FChatEnded = false;
    QDateTime FNotBefore;
    std::unique_ptr<QTimer> FPollTimer;
    // The page the running reading fills; read on the main thread after it.
    std::shared_ptr<TYouTubeChatPage> FPage;
    std::shared_ptr<QString> FFoundChatId;
};
