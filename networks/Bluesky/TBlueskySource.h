#pragma once
#include "networks/TNetworkSource.h"

#include <QByteArray>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class TBoundedReply;

// Bluesky: app.bsky.feed.searchPosts, newest first, on the public read service. With a handle and
// an app password it logs in on the account's server (com.atproto.server.createSession) and then
// searches there with the session's access token, renewed through
// com.atproto.server.refreshSession when the service says it expired. The search cursor pages
// toward older posts, so a refresh sends none; it asks only for posts since the newest time seen.
class TBlueskySource : public TNetworkSource {
public:
    TBlueskySource();
    ~TBlueskySource() override;

    // Logs in first when an account is set and no session is open; skipped while a login or
    // renewal is under way.
    void RefreshData() override;
    QString RequestURL() const override;
    bool LoggedIn() const { return !FAccessJwt.isEmpty(); }
    // The newest time seen (ISO 8601); empty before the first answer.
    QString Since() const { return FSince; }

protected:
    TAnswerReader NewAnswerReader() override;
    void PrepareRequest(QNetworkRequest& Request) override;
    void OnFindings(const TNetworkFindings& Findings) override;
    bool HandleRefusal(int Status, const QJsonObject& Error) override;
    void ForgetPosition() override;
    // Without an account the public service answers; half an account (a handle without its app
    // password, or the other way round) is a login the operator meant and cannot happen.
    QString MissingCredential() const override;

private:
    bool HasAccount() const;
    QString AccountServer() const;
    // Starts the POST of a session procedure; Bearer is the token it is sent with, if any.
    void StartSession(const QString& Procedure, const QByteArray& Body, const QByteArray& Bearer);
    void OnSessionFinished(QNetworkReply& Reply, TBoundedReply& Bounded, const QString& Procedure);

    std::unique_ptr<QNetworkAccessManager> FSessionClient;
    QPointer<QNetworkReply> FSessionReply;
    QByteArray FSessionAnswer;
    QString FAccessJwt;
    QString FRefreshJwt;
    QString FSince;
    // True from a renewal until the next answer read.
    bool FRenewed = false;
};
