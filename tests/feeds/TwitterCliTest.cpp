/*
 * Tests the Twitter client in two layers: its signing functions against published examples, then
 * whole logins and searches against a local service. A test starts a request, waits until the
 * client has reported, and reads the outcome from the client's status and result text. It then
 * takes the Authorization header that the service received, rebuilds the base string and signature
 * with separate helpers, and compares them. The client handles one request at a time, so a test
 * waits for one report before it starts the next request, unless being busy is what it checks.
 */
#include "feeds/Twitter/TwitterCli.h"
#include "tests/feeds/TwitterTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <QDateTime>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace twittertest;

namespace {

// The header patterns below repeat this value literally, so the two must be changed together.
const QString Key = QStringLiteral("CKey22lettersAndDigits");
// Holds characters that percent-encoding changes, so a signing key built from the raw secret would
// give a different signature.
const QString Secret = QStringLiteral("CSecret+/=with odd chars");

// A client pointed at the local service, counting its reports.
struct TClient {
    // Declared before the client, so the service is destroyed after it.
    TwitterService Service;
    TwitterCli Cli { Key, Secret };
    int Done = 0;

    TClient()
    {
        Cli.SetApiBaseURL(Service.BaseUrl());
        // A path of its own, so the PIN address shows whether it was built from the web base or
        // from the API base.
        Cli.SetWebBaseURL(Service.BaseUrl() + "/web");
        // The callback keeps a pointer to this object, so a TClient must stay where it was created
        // and not be copied or moved.
        Cli.OnReqDone = [this](TwitterCli*) { ++Done; };
    }
    // Count is the total of reports since construction, not the number of new ones. More reports
    // than asked for also satisfy it, so tests that expect exactly one compare Done afterwards.
    bool WaitDone(int Count)
    {
        return gvtest::WaitUntil([&] { return Done >= Count; });
    }
};

} // namespace

TEST(TwitterSigning, HmacSha1MatchesRfc2202TestCases)
{
    struct TCase {
        QByteArray Key;
        QByteArray Data;
        const char* Digest;
    };
    // SHA-1 works on blocks of 64 bytes. Keys of up to 64 bytes are padded, while the 80-byte keys
    // of the last two cases must first be hashed down to 20 bytes, and the last case also has data
    // longer than a block.
    const TCase cases[] = {
        { QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
        { QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
            "4c9007f4026250c6bc8414f9bf50c86c2d7235da" },
        { QByteArray(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04" },
        { QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        { QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
            "e8e99d0f45237d786d6bbaa7965c7808bbff1a91" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TwitterCli::HmacSha1(c.Key, c.Data).toHex(), QByteArray(c.Digest)) << c.Data.constData();
}

TEST(TwitterSigning, SignsTheRfc5849ExampleRequests)
{
    // The photo request of RFC 5849 section 1.2, and the same request of the OAuth 1.0 draft
    // (with oauth_version), under consumer secret kd94hf93k423kf44 and token secret pfkkdhi9sl3r4s00.
    const QString rfc
        = "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
          "dpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26"
          "oauth_timestamp%3D137131202%26oauth_token%3Dnnch734d00sl2jdk%26size%3Doriginal";
    // The signature is the Base64 text of a 20-byte digest, hence 28 characters with one "=" at
    // the end.
    EXPECT_EQ(
        TwitterCli::SignatureOf(rfc, "kd94hf93k423kf44", "pfsferu6ol9j7j98"), "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    const QString draft
        = "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
          "dpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26"
          "oauth_timestamp%3D1191242096%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26"
          "size%3Doriginal";
    EXPECT_EQ(TwitterCli::SignatureOf(draft, "kd94hf93k423kf44", "pfsferu6ol9j7j98"),
        "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // The base string of RFC 5849 section 3.4.1.1 encodes "=%3D" twice over.
    EXPECT_EQ(TwitterCli::PercentEncode(TwitterCli::PercentEncode("=%3D")), "%253D%25253D");
}

TEST(TwitterSigning, PercentEncodesAfterRfc3986)
{
    // Letters, digits and "-._~" stay as they are; everything else becomes its UTF-8 bytes in
    // uppercase hex, so one emoji gives four groups. A blank must be %20 and not "+". The encoded
    // text is what gets signed, so even a lowercase hex digit would change the signature.
    const std::pair<QString, QString> cases[] = {
        { "café #news", "caf%C3%A9%20%23news" },
        { " exclude:retweets", "%20exclude%3Aretweets" },
        { "", "" },
        { "AZaz09-._~", "AZaz09-._~" },
        { "a+b=c&d/e%f*", "a%2Bb%3Dc%26d%2Fe%25f%2A" },
        { QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80" },
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(TwitterCli::PercentEncode(text), encoded) << text.toStdString();
}

TEST(TwitterCli, FullPinLoginSignsBothStepsAndReadsTheTokens)
{
    TClient c;
    c.Cli.Login(tlPIN, false);
    // Login returns before the answer has come, and the client stays busy until it reports.
    EXPECT_TRUE(c.Cli.Busy());
    ASSERT_TRUE(c.WaitDone(1));
    EXPECT_EQ(c.Cli.LastHttpStatus(), 200);
    // LastReq tells what the caller asked for, LastInternalReq which step of it ran last. A PIN
    // login has two steps under the one trLogin.
    EXPECT_EQ(c.Cli.LastReq(), trLogin);
    EXPECT_EQ(c.Cli.LastInternalReq(), trRequestToken);
    EXPECT_EQ(c.Cli.OAuthToken(), "RT123");
    EXPECT_EQ(c.Cli.OAuthTokenSecret(), "RS456");
    EXPECT_EQ(c.Cli.RequestPinURL(), c.Service.BaseUrl() + "/web/oauth/authorize?oauth_token=RT123");
    EXPECT_TRUE(c.Cli.ExtraHeader().isEmpty());

    // Step one: the header layout, the empty token pair and a signature of the independent base string.
    const auto first = c.Service.Last(RequestTokenPath);
    EXPECT_EQ(first.Headers.value("accept"), "*/*");
    EXPECT_EQ(first.Headers.value("referer"), TwitterCli::DefaultRefURL);
    const QString header1 = QString::fromUtf8(first.Headers.value("authorization"));
    const QRegularExpression layout1(
        "^OAuth oauth_nonce=\"[A-Z]{20}\", oauth_callback=\"oob\", oauth_token=\"\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"\\d+\", "
        "oauth_consumer_key=\"CKey22lettersAndDigits\", "
        "oauth_signature=\"[A-Za-z0-9%]+\", oauth_version=\"1.0\"$");
    EXPECT_TRUE(layout1.match(header1).hasMatch()) << header1.toStdString();
    auto p1 = AuthorizationParams(first.Headers.value("authorization"));
    EXPECT_EQ(p1["oauth_nonce"], c.Cli.Nonce());
    // A minute of tolerance, because the clock is read again here, some time after the request was
    // signed.
    EXPECT_NEAR(p1["oauth_timestamp"].toLongLong(), QDateTime::currentSecsSinceEpoch(), 60);
    // Built from the nonce and timestamp that the service received, so the client must have signed
    // the same values that it sent.
    const QString base1 = OAuthBaseString(c.Service.BaseUrl() + RequestTokenPath,
        { { "oauth_callback", "oob" }, { "oauth_consumer_key", Key }, { "oauth_nonce", p1["oauth_nonce"] },
            { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", p1["oauth_timestamp"] },
            { "oauth_token", "" }, { "oauth_version", "1.0" } });
    EXPECT_EQ(c.Cli.SignBase(), base1);
    // The empty token is still part of the signed text: its encoded "=" is followed directly by
    // the encoded "&".
    EXPECT_TRUE(base1.endsWith("%26oauth_token%3D%26oauth_version%3D1.0"));
    // The key of the first step ends in "&": there is no token secret yet.
    EXPECT_EQ(p1["oauth_signature"], OAuthSignature(base1, Secret, ""));

    // Step two: the request token, the PIN as verifier, signed with the request token's secret.
    c.Cli.SetAccessPIN("0123456");
    // The PIN has to be set before this call, which sends it as oauth_verifier. Its leading zero
    // must survive, so it has to be handled as text and not as a number.
    c.Cli.ContinuePINLogin();
    ASSERT_TRUE(c.WaitDone(2));
    EXPECT_EQ(c.Cli.LastHttpStatus(), 200);
    EXPECT_EQ(c.Cli.LastInternalReq(), trRequestAccess);
    EXPECT_EQ(c.Cli.AccessToken(), "AT-789");
    EXPECT_EQ(c.Cli.AccessTokenSecret(), "AS012");
    EXPECT_EQ(c.Cli.AccessUserID(), "4242");
    EXPECT_EQ(c.Cli.AccessScreenName(), "gvuser");
    // The access token has taken the place of the request token RT123, so this pair now holds the
    // same values as the access token fields.
    EXPECT_EQ(c.Cli.OAuthToken(), "AT-789");
    EXPECT_EQ(c.Cli.OAuthTokenSecret(), "AS012");

    const auto second = c.Service.Last(AccessTokenPath);
    const QString header2 = QString::fromUtf8(second.Headers.value("authorization"));
    const QRegularExpression layout2("^OAuth oauth_nonce=\"[A-Z]{20}\", oauth_callback=\"oob\", "
                                     "oauth_token=\"RT123\", oauth_verifier=\"0123456\", "
                                     "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"\\d+\", "
                                     "oauth_consumer_key=\"CKey22lettersAndDigits\", "
                                     "oauth_signature=\"[A-Za-z0-9%]+\", oauth_version=\"1.0\"$");
    EXPECT_TRUE(layout2.match(header2).hasMatch()) << header2.toStdString();
    auto p2 = AuthorizationParams(second.Headers.value("authorization"));
    // Each request needs a nonce of its own, even within one login.
    EXPECT_NE(p2["oauth_nonce"], p1["oauth_nonce"]);
    const QString base2 = OAuthBaseString(c.Service.BaseUrl() + AccessTokenPath,
        { { "oauth_callback", "oob" }, { "oauth_consumer_key", Key }, { "oauth_nonce", p2["oauth_nonce"] },
            { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", p2["oauth_timestamp"] },
            { "oauth_token", "RT123" }, { "oauth_verifier", "0123456" }, { "oauth_version", "1.0" } });
    EXPECT_EQ(c.Cli.SignBase(), base2);
    // The client holds AS012 by now, but this request was signed before that answer came, when the
    // secret was still RS456.
    EXPECT_EQ(p2["oauth_signature"], OAuthSignature(base2, Secret, "RS456"));
    // One report for each step, and none besides.
    EXPECT_EQ(c.Done, 2);
}

TEST(TwitterCli, SearchSendsTheSignedUrlAndReadsTheRateLimit)
{
    TClient c;
    c.Service.ServeSearch(R"({"statuses":[]})", 200, 120, 180);
    // Takes the place of a PIN login: a search needs only the token and its secret.
    c.Cli.SetStoredLogin("AT-789", "AS012");
    c.Cli.Search("café #news", tsmRecent, "en", 20, false);
    ASSERT_TRUE(c.WaitDone(1));
    EXPECT_EQ(c.Cli.LastHttpStatus(), 200);
    EXPECT_EQ(c.Cli.LastReq(), trSearch);
    EXPECT_EQ(c.Cli.SearchLimitRemaining(), 120);
    EXPECT_EQ(c.Cli.SearchLimitTotal(), 180);
    EXPECT_EQ(c.Cli.ResultStrings(), R"({"statuses":[]})");

    const auto request = c.Service.Last(SearchPath);
    // The parameters are in alphabetical order and the query is already percent-encoded, so the
    // URL carries the same form of the values that went into the signature.
    EXPECT_EQ(
        request.Target, "/1.1/search/tweets.json?count=20&lang=en&q=caf%C3%A9%20%23news&result_type=recent");
    EXPECT_EQ(c.Cli.Postvars(), "caf%C3%A9%20%23news");
    const QString header = QString::fromUtf8(request.Headers.value("authorization"));
    // Two blanks stand before the signature of a search.
    const QRegularExpression layout(
        "^OAuth oauth_consumer_key=\"CKey22lettersAndDigits\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"\\d+\", oauth_nonce=\"[A-Z]{20}\", oauth_version=\"1.0\", oauth_token=\"AT-789\", "
        " "
        "oauth_signature=\"[A-Za-z0-9%]+\"$");
    EXPECT_TRUE(layout.match(header).hasMatch()) << header.toStdString();
    auto p = AuthorizationParams(request.Headers.value("authorization"));
    // The parameters of the URL are signed together with the oauth ones. They are passed here as
    // plain text, and the helper does the encoding.
    const QString base = OAuthBaseString(c.Service.BaseUrl() + SearchPath,
        { { "count", "20" }, { "lang", "en" }, { "oauth_consumer_key", Key },
            { "oauth_nonce", p["oauth_nonce"] }, { "oauth_signature_method", "HMAC-SHA1" },
            { "oauth_timestamp", p["oauth_timestamp"] }, { "oauth_token", "AT-789" },
            { "oauth_version", "1.0" }, { "q", "café #news" }, { "result_type", "recent" } });
    EXPECT_EQ(c.Cli.SignBase(), base);
    // Values are encoded once as parameters and once more as part of the base string: "é" becomes
    // %C3%A9 and then %25C3%25A9, and a blank becomes %20 and then %2520.
    EXPECT_TRUE(base.contains("q%3Dcaf%25C3%25A9%2520%2523news"));
    EXPECT_EQ(p["oauth_signature"], OAuthSignature(base, Secret, "AS012"));
}

TEST(TwitterCli, SearchQueryLanguageAndModeVariants)
{
    struct TCase {
        QString Query;
        TwitterSearchMode Mode;
        QString Lang;
        bool ExcludeRetweets;
        QString ResultType;
        QByteArray Target;
    };
    const TCase cases[] = {
        { "goal", tsmMixed, "de", true, "mixed",
            "/1.1/search/tweets.json?count=7&lang=de&q=goal%20exclude%3Aretweets&result_type=mixed" },
        // No language: neither the parameter nor its pair in the base string.
        { "goal", tsmPopular, "", false, "popular",
            "/1.1/search/tweets.json?count=7&q=goal&result_type=popular" },
        // "+" must reach the service as it was signed (%2B), not as a blank.
        { "a+b", tsmRecent, "", false, "recent",
            "/1.1/search/tweets.json?count=7&q=a%2Bb&result_type=recent" },
    };
    // One client serves all cases, so a language or a retweet filter left over from the first
    // search would show up in the next ones.
    TClient c;
    c.Cli.SetStoredLogin("AT", "AS");
    int done = 0;
    for (const TCase& t : cases) {
        c.Cli.Search(t.Query, t.Mode, t.Lang, 7, t.ExcludeRetweets);
        ASSERT_TRUE(c.WaitDone(++done));
        const auto request = c.Service.Last(SearchPath);
        EXPECT_EQ(request.Target, t.Target);
        // The retweet filter is not a parameter of its own but extra text in the query, so it has
        // to be signed as part of "q".
        std::vector<std::pair<QString, QString>> params { { "count", "7" }, { "oauth_consumer_key", Key },
            { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_token", "AT" }, { "oauth_version", "1.0" },
            { "q", t.ExcludeRetweets ? t.Query + " exclude:retweets" : t.Query },
            { "result_type", t.ResultType } };
        auto p = AuthorizationParams(request.Headers.value("authorization"));
        // Appended without regard to order. The base string has its parameters sorted by name, so
        // the sorting is left to the helper.
        params.push_back({ "oauth_nonce", p["oauth_nonce"] });
        params.push_back({ "oauth_timestamp", p["oauth_timestamp"] });
        if (!t.Lang.isEmpty())
            params.push_back({ "lang", t.Lang });
        const QString base = OAuthBaseString(c.Service.BaseUrl() + SearchPath, params);
        EXPECT_EQ(c.Cli.SignBase(), base) << t.Target.constData();
        EXPECT_EQ(base.contains("lang%3D"), !t.Lang.isEmpty());
        EXPECT_EQ(p["oauth_signature"], OAuthSignature(base, Secret, "AS"));
        // The answers carry no rate-limit headers.
        EXPECT_EQ(c.Cli.SearchLimitRemaining(), -1);
        // -1 means that the service gave no figure, which differs from 0, a limit that is used up.
        EXPECT_EQ(c.Cli.SearchLimitTotal(), -1);
    }
}

TEST(TwitterCli, ASecondSearchWhileBusyIsDroppedAndTheFirstReportsOnce)
{
    TClient c;
    c.Service.ServeSearch(R"({"statuses":[]})", 200, 99, 180, true);
    c.Cli.SetStoredLogin("AT", "AS");
    c.Cli.Search("first", tsmMixed, "", 5, false);
    // The first search is now held at the service, so the second call is certain to meet a busy
    // client.
    ASSERT_TRUE(gvtest::WaitUntil([&] { return c.Service.Server.RequestCount(SearchPath) == 1; }));
    c.Cli.Search("second", tsmPopular, "fr", 9, true);
    // The dropped call must not touch the state of the running search, and it does not report
    // either, so Done is still 0.
    EXPECT_EQ(c.Cli.Postvars(), "first");
    EXPECT_EQ(c.Done, 0);
    c.Service.Server.ReleaseHeld();
    ASSERT_TRUE(c.WaitDone(1));
    // Time for a late second report or request to appear; without it the two checks below could
    // pass too early.
    gvtest::SpinFor(300);
    EXPECT_EQ(c.Done, 1);
    EXPECT_EQ(c.Service.Server.RequestCount(SearchPath), 1);
    EXPECT_EQ(c.Service.Last(SearchPath).Target, "/1.1/search/tweets.json?count=5&q=first&result_type=mixed");
    EXPECT_FALSE(c.Cli.Busy());
}

TEST(TwitterCli, RefusedRequestsReportAtOnceAndSendNothing)
{
    {
        TClient c;
        // This login mode is refused inside the call, so the report is already counted when Login
        // returns, without any waiting.
        c.Cli.Login(tlxAuth, false);
        EXPECT_EQ(c.Done, 1);
        EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
        EXPECT_EQ(c.Cli.LastReq(), trLogin);
    }
    // One half of the consumer pair is missing in turn, and either gap alone must be enough to
    // refuse both a login and a search.
    for (const auto& [key, secret] : { std::pair<QString, QString> { "", "S" }, { "K", "" } }) {
        TClient c;
        c.Cli.SetConsumerKey(key);
        c.Cli.SetConsumerSecret(secret);
        c.Cli.Login(tlPIN, false);
        EXPECT_EQ(c.Done, 1);
        EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
        EXPECT_TRUE(c.Cli.ResultStrings().startsWith("ERROR ")) << c.Cli.ResultStrings().toStdString();
        EXPECT_TRUE(c.Cli.ResultStrings().contains("key and secret"));
        c.Cli.Search("goal", tsmMixed, "", 5, false);
        EXPECT_EQ(c.Done, 2);
        EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
        // Gives a request sent by mistake the time to arrive before the count is checked.
        gvtest::SpinFor(100);
        EXPECT_EQ(c.Service.Server.RequestCount(), 0);
    }
    // A login asked for while a search runs is refused, and the search still reports once.
    TClient c;
    c.Service.ServeSearch(R"({"statuses":[]})", 200, -1, -1, true);
    c.Cli.SetStoredLogin("AT", "AS");
    c.Cli.Search("goal", tsmMixed, "", 5, false);
    c.Cli.Login(tlPIN, false);
    // This report belongs to the refused login. The search is still held and adds its own report
    // later, which brings the count to 2.
    EXPECT_EQ(c.Done, 1);
    EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return c.Service.Server.RequestCount(SearchPath) == 1; }));
    c.Service.Server.ReleaseHeld();
    ASSERT_TRUE(c.WaitDone(2));
    // The outcome read last is that of the search, so the refusal has not disturbed its status or
    // its kind of request.
    EXPECT_EQ(c.Cli.LastInternalReq(), trSearch);
    EXPECT_EQ(c.Cli.LastHttpStatus(), 200);
    EXPECT_EQ(c.Service.Server.RequestCount(RequestTokenPath), 0);
}

TEST(TwitterCli, UnreadableAndFailedAnswersReportAStatusOtherThan200)
{
    struct TCase {
        const char* Name;
        QByteArray Body;
        int Status;
        bool Access;
        int Expected;
    };
    // A status of 200 is not enough: if an expected field is missing, the client reports 0. An
    // HTTP error keeps its own number, here 401.
    const TCase cases[] = {
        { "request token without confirmation", "oauth_token=RT&oauth_token_secret=RS", 200, false, 0 },
        { "access token without user_id", "oauth_token=AT&oauth_token_secret=AS", 200, true, 0 },
        { "access token refused", "Invalid request token.", 401, true, 401 },
    };
    for (const TCase& t : cases) {
        TClient c;
        // Only the answer under test is replaced. For the access token cases the first step keeps
        // the answer the service gives by default, and must succeed.
        if (t.Access)
            c.Service.ServeAccessToken(t.Body, t.Status);
        else
            c.Service.ServeRequestToken(t.Body, t.Status);
        c.Cli.Login(tlPIN, false);
        ASSERT_TRUE(c.WaitDone(1)) << t.Name;
        if (t.Access) {
            ASSERT_EQ(c.Cli.LastHttpStatus(), 200) << t.Name;
            c.Cli.SetAccessPIN("1");
            c.Cli.ContinuePINLogin();
            ASSERT_TRUE(c.WaitDone(2)) << t.Name;
        }
        EXPECT_EQ(c.Cli.LastHttpStatus(), t.Expected) << t.Name;
        // The body is kept as it came even though it was rejected, so a caller can show or log
        // what the service said.
        EXPECT_EQ(c.Cli.ResultStrings(), QString::fromUtf8(t.Body)) << t.Name;
        // Nothing is taken over from an incomplete answer: the second case does contain
        // oauth_token=AT, yet no access token is set.
        EXPECT_TRUE(c.Cli.AccessToken().isEmpty()) << t.Name;
    }
}

TEST(TwitterCli, ANetworkFailureReportsStatus0AndAnErrorText)
{
    TClient c;
    // Opened and closed again only to learn a port on which nothing is listening, so that the
    // connection fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    c.Cli.SetApiBaseURL(QStringLiteral("http://127.0.0.1:%1").arg(port));
    c.Cli.SetStoredLogin("AT", "AS");
    c.Cli.Search("goal", tsmMixed, "", 5, false);
    ASSERT_TRUE(c.WaitDone(1));
    // A failure could surface in more than one way, so this leaves time for a second report before
    // Done is checked.
    gvtest::SpinFor(100);
    EXPECT_EQ(c.Done, 1);
    EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
    EXPECT_TRUE(c.Cli.ResultStrings().startsWith("ERROR ")) << c.Cli.ResultStrings().toStdString();
    EXPECT_FALSE(c.Cli.Busy());
}

// A search answer that trickles for ever, or announces more than a feed answer may hold, ends the
// request with the reason instead of holding the client busy.
TEST(TwitterCli, ATrickledOrOversizedAnswerEndsTheRequest)
{
    gvtest::TestHttpServer server;
    gvtest::TestHttpServer::TRoute trickle;
    trickle.Body = "{\"statuses\": []}";
    // The body is 16 bytes, so at 50 ms each a complete JSON text has arrived after about 0.8 s.
    // The answer still does not end, and it must not count as finished.
    trickle.ChunkBytes = 1;
    trickle.ChunkIntervalMs = 50;
    trickle.Endless = true;
    gvtest::TestHttpServer::TRoute oversized = trickle;
    // Differs from the trickle only in its announced length, so the size in the expected text
    // shows that it was refused on that account and not by the deadline.
    oversized.AnnouncedLength = 200 * 1024 * 1024;
    const struct {
        gvtest::TestHttpServer::TRoute Route;
        const char* Result;
    } cases[] = {
        { trickle, "ERROR not complete after 1 s" },
        { oversized, "ERROR the answer announces 200 MB, over the limit of 64 MB" },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Result);
        server.Serve(QStringLiteral("/1.1/search/tweets.json"), t.Route);
        TClient c;
        // Replaces the address set by TClient, so these searches go to the server of this test and
        // not to the client's own service.
        c.Cli.SetApiBaseURL(server.Url(QString()).toString());
        // Short for the test's sake; the expected text gives the same 1000 ms as "1 s".
        c.Cli.SetDeadlineMs(1000);
        c.Cli.SetStoredLogin("AT", "AS");
        c.Cli.Search("goal", tsmMixed, "", 5, false);
        ASSERT_TRUE(c.WaitDone(1));
        EXPECT_EQ(c.Cli.LastHttpStatus(), 0);
        EXPECT_EQ(c.Cli.ResultStrings(), t.Result);
        EXPECT_FALSE(c.Cli.Busy());
    }
}
