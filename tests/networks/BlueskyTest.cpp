// The Bluesky feed against local servers answering as the AT Protocol lexicons describe.
#include "networks/Bluesky/TBlueskySource.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;
using gvtest::TestHttpServer;

namespace {

const QString SearchPath = QStringLiteral("/xrpc/app.bsky.feed.searchPosts");
const QString CreatePath = QStringLiteral("/xrpc/com.atproto.server.createSession");
const QString RenewPath = QStringLiteral("/xrpc/com.atproto.server.refreshSession");

QByteArray Session(const char* Access, const char* Refresh)
{
    return QJsonDocument(
        QJsonObject { { "accessJwt", Access }, { "refreshJwt", Refresh }, { "handle", "alice.example.com" },
            { "did", "did:plc:abc123" }, { "active", true } })
        .toJson(QJsonDocument::Compact);
}

struct TBluesky {
    // The public read service, and the account's own server.
    TestHttpServer Public;
    TestHttpServer Account;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("BSKY");
    TBlueskySource* Plugin = dynamic_cast<TBlueskySource*>(Source->Source.get());

    TBluesky()
    {
        Source->SetName(QStringLiteral("Bluesky Source"));
        Plugin->Config().SetURL(Public.Url(QString()).toString());
        Plugin->SetSetting(QStringLiteral("query"), QStringLiteral("harbour lights"));
        Plugin->SetSetting(QStringLiteral("accountserver"), Account.Url(QString()).toString());
        Public.Serve(SearchPath, NetworkFixture(QStringLiteral("bluesky_search.json")), "application/json");
    }

    void SetAccount()
    {
        Plugin->SetSetting(QStringLiteral("handle"), QStringLiteral("alice.example.com"));
        Plugin->SetSecret(QStringLiteral("password"), QStringLiteral("abcd-efgh-ijkl-mnop"));
    }

    // Refreshes and waits until the login, the search and any renewal are over.
    bool RefreshAndSettle(int Requests)
    {
        Source->RefreshData();
        return gvtest::WaitUntil(
                   [&] { return Account.RequestCount() + Public.RequestCount() >= Requests; }, 30000)
            && gvtest::WaitUntil([&] { return !Plugin->Busy(); }, 30000);
    }
};

} // namespace

// Data sources need the program's host.
class Bluesky : public gvtest::THostTest { };

TEST_F(Bluesky, MapsPostsAndSkipsAdultLabelsOnPostsOrAuthors)
{
    TBluesky feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    EXPECT_EQ(Rows(*feed.Source),
        (QStringList {
            "at://did:plc:z72i7hdynmk6r22z27h6tvur/app.bsky.feed.post/3l6oveex3ii2l | "
            "attachment[img]=https://cdn.bsky.app/img/feed_fullsize/plain/did:plc:z72i7hdynmk6r22z27h6tvur/"
            "bafkreib3mrwz5jfnybgxjxf6yt4u4f4sqqcbrm7ngr4h7zwz4vqfkw4rsq@jpeg; "
            "avatar[img]=https://cdn.bsky.app/img/"
            "avatar/plain/did:plc:z72i7hdynmk6r22z27h6tvur/"
            "bafkreihagr2cmvl2jt4mgx3sppwe2it3fwolkrbtjrhcnwjk4jdijhsoze@jpeg; "
            "link=https://bsky.app/profile/bsky.app/post/3l6oveex3ii2l; name=Bluesky; "
            "posted=2024-10-16T18:03:12Z; "
            "screenname=@bsky.app; source=Bluesky; text=Tonight's show starts in ten minutes! Tune in.",
            "at://did:plc:ewvi7nxzyoun6zhxrhs64oiz/app.bsky.feed.post/3l6ov3pmzfo2c | "
            "attachment[img]=https://cdn.bsky.app/img/feed_fullsize/plain/did:plc:ewvi7nxzyoun6zhxrhs64oiz/"
            "bafkreimedia2@jpeg; "
            "avatar[img]=https://cdn.bsky.app/img/avatar/plain/did:plc:ewvi7nxzyoun6zhxrhs64oiz/"
            "bafkreiavatar2@jpeg; link=https://bsky.app/profile/atproto.com/post/3l6ov3pmzfo2c; "
            "name=atproto.com; "
            "posted=2024-10-16T18:00:00Z; screenname=@atproto.com; source=Bluesky; text=Quoting this with a "
            "picture",
            "at://did:plc:abc123/app.bsky.feed.post/3l6ou2xyz | attachment[img]=https://cdn.bsky.app/img/"
            "feed_thumbnail/plain/did:plc:abc123/bafkreithumb@jpeg; "
            "avatar[img]=https://cdn.bsky.app/img/avatar/plain/"
            "did:plc:abc123/bafkreialice@jpeg; "
            "link=https://bsky.app/profile/alice.example.com/post/3l6ou2xyz; "
            "name=Alice; posted=2024-10-16T17:55:00Z; screenname=@alice.example.com; source=Bluesky; "
            "text=Worth a read",
        }));
    const auto requests = RequestsTo(feed.Public, SearchPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QueryOf(requests[0]).queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("harbour lights"));
    EXPECT_EQ(QueryOf(requests[0]).queryItemValue("sort"), QStringLiteral("latest"));
    EXPECT_EQ(QueryOf(requests[0]).queryItemValue("limit"), QStringLiteral("25"));
    EXPECT_FALSE(requests[0].Headers.contains("authorization"));
    EXPECT_EQ(feed.Account.RequestCount(), 0) << "no account, no login";

    feed.Plugin->SetSetting(QStringLiteral("labelled"), true);
    feed.Source->ClearAllItems();
    ASSERT_TRUE(Refresh(*feed.Source));
    EXPECT_EQ(feed.Source->Count(), 5) << "labelled posts are taken when ticked";
}

TEST_F(Bluesky, TheSecondRefreshSendsTheNewestTimeAndNoCursor)
{
    TBluesky feed;
    ASSERT_TRUE(Refresh(*feed.Source));
    ASSERT_TRUE(Refresh(*feed.Source));
    const auto requests = RequestsTo(feed.Public, SearchPath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(QueryOf(requests[0]).hasQueryItem("since"));
    EXPECT_EQ(QueryOf(requests[1]).queryItemValue("since", QUrl::FullyDecoded),
        QStringLiteral("2024-10-16T18:03:13.102Z"));
    EXPECT_FALSE(QueryOf(requests[1]).hasQueryItem("cursor"));
    EXPECT_EQ(feed.Source->Count(), 3) << "the same posts again merge";
}

TEST_F(Bluesky, LogsInSearchesOnTheAccountServerAndRenewsAnExpiredToken)
{
    LogCapture log;
    TBluesky feed;
    feed.SetAccount();
    feed.Account.Serve(CreatePath, Session("access-1", "refresh-1"), "application/json");
    feed.Account.Serve(RenewPath, Session("access-2", "refresh-2"), "application/json");
    feed.Account.Serve(SearchPath, NetworkFixture(QStringLiteral("bluesky_search.json")), "application/json");
    ASSERT_TRUE(feed.RefreshAndSettle(2));
    EXPECT_EQ(feed.Source->Count(), 3);
    EXPECT_EQ(feed.Public.RequestCount(), 0) << "a logged-in search goes to the account's server";
    const auto logins = RequestsTo(feed.Account, CreatePath);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].Method, QByteArray("POST"));
    const QJsonObject login = QJsonDocument::fromJson(logins[0].Body).object();
    EXPECT_EQ(login.value("identifier").toString(), QStringLiteral("alice.example.com"));
    EXPECT_EQ(login.value("password").toString(), QStringLiteral("abcd-efgh-ijkl-mnop"));
    EXPECT_EQ(RequestsTo(feed.Account, SearchPath).value(0).Headers.value("authorization"),
        QByteArray("Bearer access-1"));

    // The service says the token expired: one renewal with the refresh token, then the search again.
    feed.Account.Serve(SearchPath, Answer(400, R"({"error":"ExpiredToken","message":"Token has expired"})"));
    ASSERT_TRUE(feed.RefreshAndSettle(5));
    const auto renewals = RequestsTo(feed.Account, RenewPath);
    ASSERT_EQ(renewals.size(), 1);
    EXPECT_EQ(renewals[0].Headers.value("authorization"), QByteArray("Bearer refresh-1"));
    const auto searches = RequestsTo(feed.Account, SearchPath);
    ASSERT_EQ(searches.size(), 3);
    EXPECT_EQ(searches[2].Headers.value("authorization"), QByteArray("Bearer access-2"));
    // Refused again right after the renewal: reported, not renewed for ever.
    EXPECT_TRUE(Logged(log, QStringLiteral("HTTP status 400: Token has expired")));
    EXPECT_EQ(RequestsTo(feed.Account, CreatePath).size(), 1);
    for (const QString& line : log.LinesContaining(QStringLiteral("Bluesky Source")))
        EXPECT_FALSE(line.contains(QLatin1String("abcd-efgh")) || line.contains(QLatin1String("access-")))
            << "no secret reaches the log";
}

TEST_F(Bluesky, AFailedLoginNamesTheCredentialToFix)
{
    LogCapture log;
    TBluesky feed;
    feed.SetAccount();
    feed.Account.Serve(CreatePath,
        Answer(401, R"({"error":"AuthenticationRequired","message":"Invalid identifier or password"})"));
    ASSERT_TRUE(feed.RefreshAndSettle(1));
    EXPECT_TRUE(gvtest::WaitUntil([&] {
        return !log.LinesContaining(
                       QStringLiteral("failed: the login failed (HTTP status 401: "
                                      "Invalid identifier or password; check the handle and app password)"))
                    .empty();
    }));
    EXPECT_FALSE(feed.Plugin->LoggedIn());
    EXPECT_EQ(RequestsTo(feed.Account, SearchPath).size(), 0);
    EXPECT_EQ(feed.Public.RequestCount(), 0)
        << "an account that cannot log in does not fall back to anonymous";
}

TEST_F(Bluesky, AReplyIsMarkedForTheFilters)
{
    TBluesky feed;
    feed.Public.Serve(SearchPath,
        R"({"posts":[{"uri":"at://did:plc:a/app.bsky.feed.post/1","author":{"handle":"a.bsky.social"},
            "record":{"text":"agreed","createdAt":"2024-10-16T18:03:13Z","reply":{"root":{"uri":"at://x"},
            "parent":{"uri":"at://x"}}}},
           {"uri":"at://did:plc:a/app.bsky.feed.post/2","author":{"handle":"a.bsky.social"},
            "record":{"text":"hello","createdAt":"2024-10-16T18:03:14Z"}}]})",
        "application/json");
    ASSERT_TRUE(Refresh(*feed.Source));
    ASSERT_EQ(feed.Source->Count(), 2);
    EXPECT_EQ(feed.Source->ByID(QStringLiteral("at://did:plc:a/app.bsky.feed.post/1"))
                  ->GetFieldValue(QStringLiteral("reply")),
        QStringLiteral("1"));
    EXPECT_EQ(feed.Source->ByID(QStringLiteral("at://did:plc:a/app.bsky.feed.post/2"))
                  ->GetFieldValue(QStringLiteral("reply")),
        QString());
}
