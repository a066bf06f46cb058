#pragma once
#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class TBoundedReply;

// The operation asked for (LastReq: trLogin or trSearch) and the step under way (LastInternalReq:
// trRequestToken, trRequestAccess or trSearch). The other values are not used.
enum TwitterRequests {
    trDummy,
    trRequestToken,
    trRequestAccess,
    trRequestRawAccess,
    trLogin,
    trTwit,
    trSearch
};
// The search's result type, stored as 0, 1, 2.
enum TwitterSearchMode { tsmMixed, tsmRecent, tsmPopular };
// Only tlPIN is accepted by Login.
enum TwitterLoginModes { tlPIN, tlxAuth, tlSimulatexAuth };

// The client of the Twitter REST API 1.1: the OAuth 1.0a PIN login and the tweet search, each
// request signed with HMAC-SHA1 and sent asynchronously. It never runs two requests at once, and
// every request it sends ends in exactly one OnReqDone; the caller tells success by
// LastHttpStatus() == 200. Main thread only.
class TwitterCli {
public:
    // The service's hosts; SetApiBaseURL / SetWebBaseURL point the client elsewhere.
    static constexpr const char* DefaultApiBaseURL = "https://api.twitter.com";
    static constexpr const char* DefaultWebBaseURL = "https://twitter.com";
    // The Referer every request carries.
    static constexpr const char* DefaultRefURL = "https://www.kestrova.com/gvtallis";

    // Empty credentials are kept: every login or search then fails with a clear message.
    TwitterCli(const QString& CKey, const QString& CSecret);
    // Drops a request in flight without reporting it.
    virtual ~TwitterCli();
    TwitterCli(const TwitterCli&) = delete;
    TwitterCli& operator=(const TwitterCli&) = delete;

    // Starts the PIN login (request token first). A mode other than tlPIN, missing application
    // credentials or a request already in flight report at once with status 0 and send nothing.
    void Login(TwitterLoginModes Mode, bool AutoRequestPIN);
    // Exchanges the request token and AccessPIN for the access token; refused like Login.
    void ContinuePINLogin();
    // The authorize page of the current OAuthToken (empty token: the page without one).
    QString RequestPinURL() const;
    // Opens RequestPinURL in the default browser.
    void RequestPIN() const;
    // Signs the next searches with a stored access token pair, without a new login.
    void SetStoredLogin(const QString& AToken, const QString& ATokenSecret);
    // Starts one search. Dropped, with no report at all, while a request is in flight; reported
    // at once with status 0 when the application credentials are missing.
    void Search(const QString& Query, TwitterSearchMode Mode, const QString& Lang, int RequestCount,
        bool ExcludeRetweets);

    // The parts of a request-token answer,
    // "oauth_token=T&oauth_token_secret=S&oauth_callback_confirmed=true"; false, with Token and
    // TokenSecret untouched, when the body is not of that form.
    static bool ParseRequestTokenAnswer(const QString& Body, QString& Token, QString& TokenSecret);
    // The parts of an access-token answer, "oauth_token=T&oauth_token_secret=S&user_id=U&screen_name=N".
    struct TAccessAnswer {
        QString Token, TokenSecret, UserID, ScreenName;
    };
    // False, with Answer untouched, when the body is not of that form.
    static bool ParseAccessTokenAnswer(const QString& Body, TAccessAnswer& Answer);

    // RFC 3986 percent-encoding of the UTF-8 bytes: only A-Z a-z 0-9 - . _ ~ stay.
    static QString PercentEncode(const QString& Text);
    // HMAC-SHA1 (RFC 2104) of Data under Key: the 20 raw bytes.
    static QByteArray HmacSha1(const QByteArray& Key, const QByteArray& Data);
    // The OAuth signature of a base string: Base64 of HMAC-SHA1 under
    // PercentEncode(ConsumerSecret) & PercentEncode(TokenSecret).
    static QString SignatureOf(
        const QString& BaseString, const QString& ConsumerSecret, const QString& TokenSecret);

    // Called once at the end of every sent request, and at once for a refused one.
    std::function<void(TwitterCli*)> OnReqDone;

    void SetConsumerKey(const QString& Value) { FConsumerKey = Value; }
    QString ConsumerSecret() const { return FConsumerSecret; }
    void SetConsumerSecret(const QString& Value) { FConsumerSecret = Value; }
    QString OAuthToken() const { return FOAuthToken; }
    QString OAuthTokenSecret() const { return FOAuthTokenSecret; }
    QString AccessToken() const { return FAccessToken; }
    QString AccessTokenSecret() const { return FAccessTokenSecret; }
    QString AccessUserID() const { return FAccessUserID; }
    QString AccessScreenName() const { return FAccessScreenName; }
    // The verifier the operator typed; cleared by Login and Search.
    QString AccessPIN() const { return FAccessPIN; }
    void SetAccessPIN(const QString& Value) { FAccessPIN = Value; }
    TwitterRequests LastReq() const { return FLastReq; }
    TwitterRequests LastInternalReq() const { return FLastInternalReq; }

    // The API host (request token, access token, search), e.g. "https://api.twitter.com"; a
    // trailing "/" is ignored.
    void SetApiBaseURL(const QString& Value);
    // The web host of the authorize page.
    void SetWebBaseURL(const QString& Value);
    QString URLRequestToken() const { return FApiBaseURL + QStringLiteral("/oauth/request_token"); }
    QString URLRequestAccess() const { return FApiBaseURL + QStringLiteral("/oauth/access_token"); }
    QString SearchURL() const { return FApiBaseURL + QStringLiteral("/1.1/search/tweets.json"); }

    // The last request's signature base string, timestamp, nonce and signature.
    QString SignBase() const { return FSignBase; }
    QString Nonce() const { return FNonce; }
    // The search's q value as it goes into the URL.
    QString Postvars() const { return FPostvars; }
    // The Authorization header line waiting for the next request; empty once it was sent.
    QString ExtraHeader() const { return FExtraHeader; }
    // The body of the last answer, or "ERROR " and a message when none arrived.
    QString ResultStrings() const { return FResultStrings; }
    // The status of the last answer; 0 when none arrived or it was not of the expected form.
    qint32 LastHttpStatus() const { return FLastHttpStatus; }
    // The rate-limit counters of the last search answer; -1 when it did not carry them.
    qint32 SearchLimitRemaining() const { return FSearchLimitRemaining; }
    qint32 SearchLimitTotal() const { return FSearchLimitTotal; }
    // True while a request is in flight.
    bool Busy() const;
    // How long a request may stall before it fails (applies to the next request).
    int TransferTimeoutMs() const { return FTransferTimeoutMs; }
    void SetTransferTimeoutMs(int Value) { FTransferTimeoutMs = Value; }
    // How long a whole request may take, however steadily its answer comes (the next request).
    // Answers larger than MaxFeedBodyBytes fail as well.
    int DeadlineMs() const { return FDeadlineMs; }
    void SetDeadlineMs(int Value) { FDeadlineMs = Value; }

protected:
    // Runs OnReqDone when set.
    virtual void TriggerReqDone();

private:
    // True, with the refusal reported, when a request is in flight.
    bool RefusedWhileBusy();
    // True, with the refusal reported, when the application key or secret is missing.
    bool RefusedWithoutCredentials();
    void Refuse(const QString& Message);
    void NewStampAndNonce();
    // Builds SignBase from the URL and the sorted parameter string, and signs it.
    void SignRequest(const QString& Url, const QString& ParamString);
    void SendRequest(const QString& Url, bool AcceptAll);
    void OnRequestDone(QNetworkReply* Reply);
    void ReadRateLimits(const QNetworkReply& Reply);
    void ReadRequestTokenAnswer();
    void ReadAccessTokenAnswer();

    QString FConsumerKey;
    QString FConsumerSecret;
    QString FOAuthToken;
    QString FOAuthTokenSecret;
    QString FAccessToken;
    QString FAccessTokenSecret;
    QString FAccessUserID;
    QString FAccessScreenName;
    QString FAccessPIN;
    TwitterLoginModes FLoginMode = tlPIN;
    bool FAutoReqPIN = false;
    TwitterRequests FLastReq = trDummy;
    TwitterRequests FLastInternalReq = trDummy;
    QString FApiBaseURL;
    QString FWebBaseURL;
    QString FRefURL;
    QString FSignBase;
    QString FTStamp;
    QString FNonce;
    QString FSignature;
    QString FPostvars;
    QString FExtraHeader;
    QString FResultStrings;
    qint32 FLastHttpStatus = 0;
    qint32 FSearchLimitRemaining = -1;
    qint32 FSearchLimitTotal = -1;
    int FTransferTimeoutMs;
    int FDeadlineMs;
    std::unique_ptr<QNetworkAccessManager> FHttp;
    // The request in flight, or none when idle; FBounded reads its answer into FBody.
    QPointer<QNetworkReply> FHTTPClient;
    TBoundedReply* FBounded = nullptr;
    QByteArray FBody;
};
