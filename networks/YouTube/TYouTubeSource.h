#pragma once
#include "networks/TChatSource.h"

#include <QDateTime>

class QTimer;
struct TYouTubeChatPage;

// YouTube live chat: finds the video's active chat (videos, liveStreamingDetails), then follows
// its pages of messages, each asked for no sooner than the service's polling interval and the
// source's refresh period. When the stream goes offline polling stops and the health says "chat
// ended"; new settings start again. Each source has a quota budget, the units a day it may spend
// and the hours the chat must last on them, which sets the slowest period the pages need; the
// health line shows the units used and left of the quota day (which renews at midnight Pacific
// time, as the service counts it).
class TYouTubeSource : public TChatSource {
public:
    // What the service charges for a video's details and for a page of chat.
    static constexpr int VideoUnits = 1;
    static constexpr int PageUnits = 5;

    TYouTubeSource();
    ~TYouTubeSource() override;

    // Skipped before the wait the service asked for has passed, and once the chat has ended.
    void RefreshData() override;
    QString RequestURL() const override;
    void SetAutoRefresh(bool Enabled) override;

    // The chat being read; empty until the video's answer named it.
    QString LiveChatId() const { return FLiveChatId; }
    bool ChatEnded() const { return FChatEnded; }
    // The wait between pages the budget needs: the day's units spread over the hours to last.
    int BudgetPeriodMs() const;
    // The units spent in this quota day, and those left of the budget.
    int UnitsUsed() const { return FUnitsUsed; }
    int UnitsLeft() const;
    // The next midnight in Pacific time, when the service renews the quota.
    static QDateTime QuotaRenewal(const QDateTime& Now);

protected:
    TAnswerReader NewAnswerReader() override;
    void OnFindings(const TNetworkFindings& Findings) override;
    bool AcceptAnswer(const QNetworkReply& Reply, const QByteArrayList& Body) override;
    void ForgetPosition() override;
    QString MissingCredential() const override;

private:
    void SchedulePoll(int DelayMs);
    void EndChat();
    // Counts a request in the quota day it is made in.
    void Spend(int Units);
    void UpdateChatNotes();

    QString FLiveChatId;
    QString FPageToken;
    bool FChatEnded = false;
    int FUnitsUsed = 0;
    // The Pacific date the units were spent on.
    QDate FQuotaDay;
    QDateTime FNotBefore;
    std::unique_ptr<QTimer> FPollTimer;
    // The page the running reading fills; read on the main thread after it.
    std::shared_ptr<TYouTubeChatPage> FPage;
    std::shared_ptr<QString> FFoundChatId;
};
