// Feeds arbitrary bodies to the readers of the two OAuth answers of the PIN login: the request
// token and the access token.
#include "feeds/Twitter/TwitterCli.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QString untouched = QStringLiteral("untouched");

    // What is read comes out of the body; a refused body leaves the earlier values alone.
    QString token = untouched, secret = untouched;
    if (TwitterCli::ParseRequestTokenAnswer(body, token, secret)) {
        if (!body.contains(token) || !body.contains(secret) || token.size() + secret.size() > body.size())
            std::abort();
    } else if (token != untouched || secret != untouched) {
        std::abort();
    }

    TwitterCli::TAccessAnswer answer { untouched, untouched, untouched, untouched };
    if (TwitterCli::ParseAccessTokenAnswer(body, answer)) {
        for (const QString* part : { &answer.Token, &answer.TokenSecret, &answer.UserID, &answer.ScreenName })
            if (!body.contains(*part))
                std::abort();
    } else if (answer.Token != untouched || answer.TokenSecret != untouched || answer.UserID != untouched
        || answer.ScreenName != untouched) {
        std::abort();
    }
    return 0;
}
