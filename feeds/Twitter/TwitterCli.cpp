/*
 * Runs the OAuth 1.0a PIN login and the tweet search as signed GET requests, one at a time. Login,
 * ContinuePINLogin and Search take a fresh timestamp and nonce, sign their parameters, leave the
 * Authorization line in FExtraHeader and pass the URL to SendRequest. The answer returns through
 * OnRequestDone, which picks the parser by FLastInternalReq, sets FResultStrings and
 * FLastHttpStatus and reports through TriggerReqDone. A login takes two requests: Login fetches a
 * request token, the caller sets the PIN, and ContinuePINLogin trades both for the access token.
 */
#include "feeds/Twitter/TwitterCli.h"

#include "feeds/FeedHttp.h"
#include "feeds/TBoundedReply.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrl>

#include <utility>

namespace {

// Value goes in as it is, so callers percent-encode whatever could hold a quote or a reserved
// character.
QString Quoted(const char* Name, const QString& Value)
{
    return QString::fromLatin1(Name) + QStringLiteral("=\"") + Value + QLatin1Char('"');
}

QString WithoutTrailingSlash(QString Url)
{
    while (Url.endsWith(QLatin1Char('/')))
        Url.chop(1);
    return Url;
}

} // namespace

TwitterCli::TwitterCli(const QString& CKey, const QString& CSecret)
    : FConsumerKey(CKey)
    , FConsumerSecret(CSecret)
    , FApiBaseURL(QString::fromLatin1(DefaultApiBaseURL))
    , FWebBaseURL(QString::fromLatin1(DefaultWebBaseURL))
    , FRefURL(QString::fromLatin1(DefaultRefURL))
    , FTransferTimeoutMs(DefaultFeedTransferTimeoutMs)
    , FDeadlineMs(DefaultFeedDeadlineMs)
    , FHttp(std::make_unique<QNetworkAccessManager>())
{
}

TwitterCli::~TwitterCli()
{
    if (QNetworkReply* reply = FHTTPClient) {
        // abort() emits finished at once. Without clearing the pointer and disconnecting first,
        // OnRequestDone would run and report through OnReqDone from a client that is being
        // destroyed.
        FHTTPClient = nullptr;
        QObject::disconnect(reply, nullptr, FHttp.get(), nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

bool TwitterCli::Busy() const
{
    return !FHTTPClient.isNull();
}

void TwitterCli::SetApiBaseURL(const QString& Value)
{
    FApiBaseURL = WithoutTrailingSlash(Value);
}

void TwitterCli::SetWebBaseURL(const QString& Value)
{
    FWebBaseURL = WithoutTrailingSlash(Value);
}

QString TwitterCli::PercentEncode(const QString& Text)
{
    // QByteArray's encoder leaves exactly the RFC 3986 unreserved set and writes upper-case digits.
    return QString::fromLatin1(Text.toUtf8().toPercentEncoding());
}

QByteArray TwitterCli::HmacSha1(const QByteArray& Key, const QByteArray& Data)
{
    // Qt takes the message first and the key second, the reverse of this method's parameters.
    return QMessageAuthenticationCode::hash(Data, Key, QCryptographicHash::Sha1);
}

QString TwitterCli::SignatureOf(
    const QString& BaseString, const QString& ConsumerSecret, const QString& TokenSecret)
{
    // The "&" stays even without a token secret: consumer secret "ab" alone gives the key "ab&",
    // which is what signs the request-token step.
    const QString key = PercentEncode(ConsumerSecret) + QLatin1Char('&') + PercentEncode(TokenSecret);
    return QString::fromLatin1(HmacSha1(key.toUtf8(), BaseString.toUtf8()).toBase64());
}

void TwitterCli::TriggerReqDone()
{
    if (OnReqDone)
        OnReqDone(this);
}

QString TwitterCli::RequestPinURL() const
{
    return FWebBaseURL + QStringLiteral("/oauth/authorize?oauth_token=") + PercentEncode(FOAuthToken);
}

void TwitterCli::RequestPIN() const
{
    QDesktopServices::openUrl(QUrl(RequestPinURL()));
}

void TwitterCli::SetStoredLogin(const QString& AToken, const QString& ATokenSecret)
{
    // Both pairs are set because Search sends FAccessToken while SignRequest signs with
    // FOAuthTokenSecret; the two must belong to the same login.
    FAccessToken = AToken;
    FAccessTokenSecret = ATokenSecret;
    FOAuthToken = AToken;
    FOAuthTokenSecret = ATokenSecret;
}

// Reports synchronously: OnReqDone runs before the refused Login, ContinuePINLogin or Search
// returns to its caller.
void TwitterCli::Refuse(const QString& Message)
{
    FLastHttpStatus = 0;
    FResultStrings = QStringLiteral("ERROR ") + Message;
    TriggerReqDone();
}

bool TwitterCli::RefusedWhileBusy()
{
    if (!Busy())
        return false;
    Refuse(QStringLiteral("Another request to Twitter is still running; try again when it has finished."));
    return true;
}

bool TwitterCli::RefusedWithoutCredentials()
{
    if (!FConsumerKey.isEmpty() && !FConsumerSecret.isEmpty())
        return false;
    Refuse(QStringLiteral("The Twitter application key and secret are not set: enter them under "
                          "File > Configure... > Accounts."));
    return true;
}

void TwitterCli::NewStampAndNonce()
{
    // Rounds to the nearest second: 1700000000600 ms gives 1700000001.
    FTStamp = QString::number((QDateTime::currentMSecsSinceEpoch() + 500) / 1000);
    FNonce.resize(20);
    // bounded(26) yields 0 to 25, so the nonce is 20 letters from A to Z and needs no
    // percent-encoding in the signed string or the header.
    for (QChar& c : FNonce)
        c = QChar(u'A' + QRandomGenerator::global()->bounded(26));
}

void TwitterCli::SignRequest(const QString& Url, const QString& ParamString)
{
    // Values in ParamString are encoded already and get encoded a second time here, as OAuth
    // requires: a blank in the query is "%20" in the URL and "%2520" in the base string. The
    // parameters must arrive sorted by name, since the service sorts them before it checks the
    // signature.
    FSignBase = QStringLiteral("GET&") + PercentEncode(Url) + QLatin1Char('&') + PercentEncode(ParamString);
    FSignature = SignatureOf(FSignBase, FConsumerSecret, FOAuthTokenSecret);
}

void TwitterCli::Login(TwitterLoginModes Mode, bool AutoRequestPIN)
{
    // Comes before any field changes, because OnRequestDone of the running request still depends
    // on FLastInternalReq and FAutoReqPIN.
    if (RefusedWhileBusy())
        return;
    FLastHttpStatus = 0;
    FLastReq = trLogin;
    if (Mode != tlPIN) {
        TriggerReqDone();
        return;
    }
    if (RefusedWithoutCredentials())
        return;
    FLoginMode = tlPIN;
    FAutoReqPIN = AutoRequestPIN;
    FLastInternalReq = trRequestToken;
    // SignRequest reads FOAuthTokenSecret, so an old secret left here would go into the signature
    // of a request that has no token yet.
    FOAuthToken.clear();
    FOAuthTokenSecret.clear();
    FAccessToken.clear();
    FAccessTokenSecret.clear();
    FAccessPIN.clear();

    NewStampAndNonce();
    const QString key = PercentEncode(FConsumerKey);
    // The signed string and the header must carry the same pairs, the empty oauth_token included.
    // Only the signed string has to be in sorted order.
    SignRequest(URLRequestToken(),
        QStringLiteral("oauth_callback=oob&oauth_consumer_key=") + key + QStringLiteral("&oauth_nonce=")
            + FNonce + QStringLiteral("&oauth_signature_method=HMAC-SHA1&oauth_timestamp=") + FTStamp
            + QStringLiteral("&oauth_token=&oauth_version=1.0"));
    // The signature is Base64 and can hold "+", "/" and "=", so it is percent-encoded for the
    // header; a closing "=" becomes "%3D".
    FExtraHeader = QStringLiteral("Authorization: OAuth ")
        + QStringList { Quoted("oauth_nonce", FNonce), Quoted("oauth_callback", QStringLiteral("oob")),
              Quoted("oauth_token", QString()), Quoted("oauth_signature_method", QStringLiteral("HMAC-SHA1")),
              Quoted("oauth_timestamp", FTStamp), Quoted("oauth_consumer_key", key),
              Quoted("oauth_signature", PercentEncode(FSignature)),
              Quoted("oauth_version", QStringLiteral("1.0")) }
              .join(QStringLiteral(", "));
    SendRequest(URLRequestToken(), true);
}

// Second half of the login: signs with the request token's secret that ReadRequestTokenAnswer
// stored and sends the PIN as oauth_verifier. FLastReq stays trLogin, so the caller sees both
// steps as one operation.
void TwitterCli::ContinuePINLogin()
{
    if (RefusedWhileBusy() || RefusedWithoutCredentials())
        return;
    FLastReq = trLogin;
    FLastInternalReq = trRequestAccess;

    NewStampAndNonce();
    const QString key = PercentEncode(FConsumerKey);
    const QString token = PercentEncode(FOAuthToken);
    const QString verifier = PercentEncode(FAccessPIN);
    SignRequest(URLRequestAccess(),
        QStringLiteral("oauth_callback=oob&oauth_consumer_key=") + key + QStringLiteral("&oauth_nonce=")
            + FNonce + QStringLiteral("&oauth_signature_method=HMAC-SHA1&oauth_timestamp=") + FTStamp
            + QStringLiteral("&oauth_token=") + token + QStringLiteral("&oauth_verifier=") + verifier
            + QStringLiteral("&oauth_version=1.0"));
    FExtraHeader = QStringLiteral("Authorization: OAuth ")
        + QStringList { Quoted("oauth_nonce", FNonce), Quoted("oauth_callback", QStringLiteral("oob")),
              Quoted("oauth_token", token), Quoted("oauth_verifier", verifier),
              Quoted("oauth_signature_method", QStringLiteral("HMAC-SHA1")),
              Quoted("oauth_timestamp", FTStamp), Quoted("oauth_consumer_key", key),
              Quoted("oauth_signature", PercentEncode(FSignature)),
              Quoted("oauth_version", QStringLiteral("1.0")) }
              .join(QStringLiteral(", "));
    SendRequest(URLRequestAccess(), false);
}

void TwitterCli::Search(
    const QString& Query, TwitterSearchMode Mode, const QString& Lang, int RequestCount, bool ExcludeRetweets)
{
    // Returns before touching FLastInternalReq, which decides how the running request's answer is
    // read.
    if (Busy())
        return;
    FLastReq = trSearch;
    FLastInternalReq = trSearch;
    FAccessPIN.clear();
    if (RefusedWithoutCredentials())
        return;

    // Encoded once and used for both the signature and the URL. "cats & dogs" without retweets
    // becomes "cats%20%26%20dogs%20exclude%3Aretweets".
    FPostvars = PercentEncode(ExcludeRetweets ? Query + QStringLiteral(" exclude:retweets") : Query);

    static const char* const resultTypes[] = { "mixed", "recent", "popular" };
    // Mode indexes the table, so a value outside 0 to 2 falls back to "mixed" instead of reading
    // past its end.
    const QString resultType
        = QString::fromLatin1(resultTypes[Mode >= tsmMixed && Mode <= tsmPopular ? Mode : tsmMixed]);
    const QString count = QString::number(RequestCount);
    // A language code is letters, which encoding leaves alone; anything else typed must still be
    // sent as it was signed.
    const QString lang = PercentEncode(Lang);
    // Without a language the pair is left out of the signed string and the URL alike; signing an
    // empty "lang=" that is not sent would break the signature.
    const QString langPair = lang.isEmpty() ? QString() : QStringLiteral("lang=") + lang + QLatin1Char('&');
    const QString token = PercentEncode(FAccessToken);

    NewStampAndNonce();
    // The signature covers query and OAuth parameters together, sorted by name: count, lang, the
    // oauth_ group, q, result_type. A new query parameter must be added at its sorted place here
    // and in the URL below.
    SignRequest(SearchURL(),
        QStringLiteral("count=") + count + QLatin1Char('&') + langPair + QStringLiteral("oauth_consumer_key=")
            + PercentEncode(FConsumerKey) + QStringLiteral("&oauth_nonce=") + FNonce
            + QStringLiteral("&oauth_signature_method=HMAC-SHA1&oauth_timestamp=") + FTStamp
            + QStringLiteral("&oauth_token=") + token + QStringLiteral("&oauth_version=1.0&q=") + FPostvars
            + QStringLiteral("&result_type=") + resultType);
    // The two blanks before oauth_signature are the layout the service has always been sent.
    FExtraHeader = QStringLiteral("Authorization: OAuth ")
        + QStringList { Quoted("oauth_consumer_key", PercentEncode(FConsumerKey)),
              Quoted("oauth_signature_method", QStringLiteral("HMAC-SHA1")),
              Quoted("oauth_timestamp", FTStamp), Quoted("oauth_nonce", FNonce),
              Quoted("oauth_version", QStringLiteral("1.0")), Quoted("oauth_token", token) }
              .join(QStringLiteral(", "))
        + QStringLiteral(",  ") + Quoted("oauth_signature", PercentEncode(FSignature));
    // Built by hand: QUrlQuery would leave "+" as it is, so the URL sent would differ from the one signed.
    SendRequest(SearchURL() + QStringLiteral("?count=") + count
            + (lang.isEmpty() ? QString() : QStringLiteral("&lang=") + lang) + QStringLiteral("&q=")
            + FPostvars + QStringLiteral("&result_type=") + resultType,
        false);
}

void TwitterCli::SendRequest(const QString& Url, bool AcceptAll)
{
    // fromEncoded takes the percent codes as they stand, so the "%26" that was signed is also what
    // goes out.
    QNetworkRequest request
        = MakeFeedRequest(QUrl::fromEncoded(Url.toUtf8(), QUrl::StrictMode), FTransferTimeoutMs);
    request.setRawHeader("Referer", FRefURL.toUtf8());
    if (AcceptAll)
        request.setRawHeader("Accept", "*/*");
    // Splits at the first ": ". For "Authorization: OAuth ..." colon is 13, so the name is the
    // first 13 characters and the value starts at 15.
    const qsizetype colon = FExtraHeader.indexOf(QStringLiteral(": "));
    request.setRawHeader(FExtraHeader.left(colon).toLatin1(), FExtraHeader.mid(colon + 2).toUtf8());
    FExtraHeader.clear();
    FResultStrings.clear();
    QNetworkReply* reply = FHttp->get(request);
    // From here until OnRequestDone clears it, Busy() is true and further requests are turned
    // away.
    FHTTPClient = reply;
    FBody.clear();
    FBounded = new TBoundedReply(*reply, MaxFeedBodyBytes, FDeadlineMs, [this](const QByteArray& Chunk) {
        FBody += Chunk;
        return true;
    });
    // TwitterCli is no QObject, so FHttp serves as the context: the connection ends with the
    // manager, which this client owns.
    QObject::connect(reply, &QNetworkReply::finished, FHttp.get(), [this, reply] { OnRequestDone(reply); });
}

void TwitterCli::OnRequestDone(QNetworkReply* Reply)
{
    // The reply is still inside its own signal: it goes once control is back in the event loop.
    Reply->deleteLater();
    if (Reply != FHTTPClient)
        return;
    // Cleared before anything is reported, so that OnReqDone may start the next request from
    // inside the callback.
    FHTTPClient = nullptr;
    FBounded->Finish();
    const QString failure = FBounded->TransferFailure();
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Read even when the search failed, as long as a status line came, so a refusal such as 429
    // still updates the counters.
    if (FLastInternalReq == trSearch && status.isValid())
        ReadRateLimits(*Reply);
    // On success the body moves into FResultStrings and FBody is left empty. On failure a 503
    // keeps its status, while a broken-off 200 is turned into 0.
    if (failure.isEmpty()) {
        FResultStrings = QString::fromUtf8(std::exchange(FBody, QByteArray()));
        FLastHttpStatus = status.toInt();
    } else {
        FBody.clear();
        FResultStrings = QStringLiteral("ERROR ") + failure;
        // An answer cut short is no answer, whatever its status line said.
        FLastHttpStatus = status.isValid() && status.toInt() != 200 ? status.toInt() : 0;
    }
    if (FLastHttpStatus == 200) {
        if (FLastInternalReq == trRequestToken) {
            ReadRequestTokenAnswer();
            // ReadRequestTokenAnswer sets the status to 0 when it finds no token, so the status is
            // tested again before the browser opens.
            if (FAutoReqPIN && FLastHttpStatus == 200)
                RequestPIN();
        } else if (FLastInternalReq == trRequestAccess) {
            ReadAccessTokenAnswer();
        }
    }
    // Stays last: a request started by the callback clears FResultStrings, and nothing here may
    // read the results after that.
    TriggerReqDone();
}

void TwitterCli::ReadRateLimits(const QNetworkReply& Reply)
{
    // Header names are matched without regard to case, as HTTP defines them.
    const auto counter = [&Reply](const char* Name) {
        // A header that is missing or not a number gives -1, which keeps "unknown" apart from a
        // real 0, no searches left.
        bool ok = false;
        const int value = QString::fromLatin1(Reply.rawHeader(Name)).trimmed().toInt(&ok);
        return ok ? value : -1;
    };
    FSearchLimitRemaining = counter("x-rate-limit-remaining");
    FSearchLimitTotal = counter("x-rate-limit-limit");
}

bool TwitterCli::ParseRequestTokenAnswer(const QString& Body, QString& Token, QString& TokenSecret)
{
    const QString secretTag = QStringLiteral("&oauth_token_secret=");
    const QString confirmedTag = QStringLiteral("&oauth_callback_confirmed=true");
    const qsizetype tokenStart = Body.indexOf(QLatin1Char('='));
    const qsizetype secretTagAt = Body.indexOf(secretTag);
    const qsizetype confirmedAt = Body.indexOf(confirmedTag);
    // A tag that was not found is -1 and fails the order test, so one condition covers missing and
    // misplaced parts. In "oauth_token=T&oauth_token_secret=S&oauth_callback_confirmed=true" the
    // positions are 11, 13 and 34, which gives T at 12 and S at 33.
    if (!Body.contains(QStringLiteral("oauth_callback_confirmed=true")) || tokenStart < 0
        || secretTagAt < tokenStart || confirmedAt < secretTagAt)
        return false;
    const qsizetype secretStart = secretTagAt + secretTag.size();
    Token = Body.mid(tokenStart + 1, secretTagAt - tokenStart - 1);
    TokenSecret = Body.mid(secretStart, confirmedAt - secretStart);
    return true;
}

bool TwitterCli::ParseAccessTokenAnswer(const QString& Body, TAccessAnswer& Answer)
{
    const QString tags[] = { QStringLiteral("&oauth_token_secret="), QStringLiteral("&user_id="),
        QStringLiteral("&screen_name=") };
    qsizetype at[3];
    const qsizetype tokenStart = Body.indexOf(QLatin1Char('='));
    bool readable = Body.contains(QStringLiteral("user_id")) && tokenStart >= 0;
    qsizetype from = tokenStart;
    // Each tag is searched from the end of the one before, which enforces their order. The loop
    // stops at the first miss, and at[] is used only when all three were found.
    for (int i = 0; readable && i < 3; ++i) {
        at[i] = Body.indexOf(tags[i], from);
        readable = at[i] >= 0;
        from = at[i] + tags[i].size();
    }
    if (!readable)
        return false;
    const auto between = [&](qsizetype Start, qsizetype End) { return Body.mid(Start, End - Start); };
    Answer.Token = between(tokenStart + 1, at[0]);
    Answer.TokenSecret = between(at[0] + tags[0].size(), at[1]);
    Answer.UserID = between(at[1] + tags[1].size(), at[2]);
    // The last field has no tag after it, so it runs to the end of the body; trimmed() drops a
    // closing line break.
    Answer.ScreenName = Body.mid(at[2] + tags[2].size()).trimmed();
    return true;
}

void TwitterCli::ReadRequestTokenAnswer()
{
    // A 200 whose body cannot be read counts as a failure; FResultStrings keeps the body for the
    // caller.
    if (!ParseRequestTokenAnswer(FResultStrings, FOAuthToken, FOAuthTokenSecret))
        FLastHttpStatus = 0;
}

void TwitterCli::ReadAccessTokenAnswer()
{
    TAccessAnswer answer;
    if (!ParseAccessTokenAnswer(FResultStrings, answer)) {
        FLastHttpStatus = 0;
        return;
    }
    FAccessToken = answer.Token;
    FAccessTokenSecret = answer.TokenSecret;
    FAccessUserID = answer.UserID;
    FAccessScreenName = answer.ScreenName;
    // The access token replaces the used request token, because the next searches are signed with
    // FOAuthTokenSecret.
    FOAuthToken = FAccessToken;
    FOAuthTokenSecret = FAccessTokenSecret;
}
