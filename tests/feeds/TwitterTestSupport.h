#pragma once
// A local stand-in for the Twitter service and an OAuth 1.0a signer written apart from the
// client's, so that the client's base strings and signatures are checked against an
// independent computation.
#include "tests/support/TestHttpServer.h"

#include <QMap>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace twittertest {

inline constexpr const char* RequestTokenPath = "/oauth/request_token";
inline constexpr const char* AccessTokenPath = "/oauth/access_token";
inline constexpr const char* SearchPath = "/1.1/search/tweets.json";

// RFC 3986 percent-encoding, byte by byte.
inline QString RfcEncode(const QString& Text)
{
    QString out;
    for (const char c : Text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || b == '-' || b == '.' || b == '_' || b == '~';
        out += unreserved ? QString(QChar(b)) : QStringLiteral("%%1").arg(b, 2, 16, QChar('0')).toUpper();
    }
    return out;
}

// The signature base string of RFC 5849 section 3.4.1 for a GET: parameters normalised (each
// name and value encoded, sorted by name then value, joined with "&").
inline QString OAuthBaseString(const QString& Url, std::vector<std::pair<QString, QString>> Params)
{
    for (auto& [name, value] : Params) {
        name = RfcEncode(name);
        value = RfcEncode(value);
    }
    std::sort(Params.begin(), Params.end());
    QStringList pairs;
    for (const auto& [name, value] : Params)
        pairs << name + "=" + value;
    return "GET&" + RfcEncode(Url) + "&" + RfcEncode(pairs.join("&"));
}

inline QString OAuthSignature(const QString& Base, const QString& ConsumerSecret, const QString& TokenSecret)
{
    const QByteArray key = (RfcEncode(ConsumerSecret) + "&" + RfcEncode(TokenSecret)).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(Base.toUtf8(), key, QCryptographicHash::Sha1).toBase64());
}

// The name="value" pairs of an "OAuth ..." Authorization value, values percent-decoded.
inline QMap<QString, QString> AuthorizationParams(const QByteArray& Header)
{
    QMap<QString, QString> params;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    auto it = pair.globalMatch(QString::fromUtf8(Header));
    while (it.hasNext()) {
        const auto match = it.next();
        params.insert(match.captured(1),
            QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(2).toUtf8())));
    }
    return params;
}

// The service on 127.0.0.1: each endpoint answers as the test sets it.
class TwitterService {
public:
    TwitterService()
    {
        ServeRequestToken("oauth_token=RT123&oauth_token_secret=RS456&oauth_callback_confirmed=true");
        ServeAccessToken("oauth_token=AT-789&oauth_token_secret=AS012&user_id=4242&screen_name=gvuser");
        ServeSearch(R"({"statuses":[]})");
    }

    QString BaseUrl() const { return Server.Url("").toString(QUrl::StripTrailingSlash); }

    void ServeRequestToken(const QByteArray& Body, int Status = 200)
    {
        Server.Serve(RequestTokenPath, Route(Body, Status, "text/html"));
    }
    void ServeAccessToken(const QByteArray& Body, int Status = 200)
    {
        Server.Serve(AccessTokenPath, Route(Body, Status, "text/html"));
    }
    // Remaining / Total < 0: that rate-limit header is left out.
    void ServeSearch(
        const QByteArray& Body, int Status = 200, int Remaining = -1, int Total = -1, bool Hold = false)
    {
        gvtest::TestHttpServer::TRoute route = Route(Body, Status, "application/json;charset=utf-8");
        if (Remaining >= 0)
            route.Headers.append({ "x-rate-limit-remaining", QByteArray::number(Remaining) });
        if (Total >= 0)
            route.Headers.append({ "x-rate-limit-limit", QByteArray::number(Total) });
        route.Hold = Hold;
        Server.Serve(SearchPath, route);
    }

    // The last request received for Path; an empty request when there was none.
    gvtest::TestHttpServer::TRequest Last(const QString& Path) const
    {
        const auto requests = Server.Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (QString::fromUtf8(it->Target).section('?', 0, 0) == Path)
                return *it;
        return {};
    }

    gvtest::TestHttpServer Server;

private:
    static gvtest::TestHttpServer::TRoute Route(const QByteArray& Body, int Status, const QByteArray& Type)
    {
        gvtest::TestHttpServer::TRoute route;
        route.Status = Status;
        route.Body = Body;
        route.ContentType = Type;
        return route;
    }
};

} // namespace twittertest
