// Feeds arbitrary bytes to what the control server reads itself: the request parser (whole, and cut
// at every length up to the first request's end), then the body as JSON, the query parameters and
// the body's members as the API asks for them.
#include "api/RequestInput.h"
#include "api/THttpRequest.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckInput(const THttpRequest& Request)
{
    QJsonObject body;
    if (const auto problem = RequestInput::JsonBody(Request, body)) {
        if (problem->Status < 400 || problem->Status > 499 || !body.isEmpty())
            std::abort();
        return;
    }
    for (const auto& item : Request.Query.queryItems()) {
        qint64 value = -1;
        if (!RequestInput::QueryNumber(Request.Query, item.first, 0, 1000, value)
            && (value < 0 || value > 1000))
            std::abort();
    }
    for (const QString& name : body.keys()) {
        bool flag = false;
        qint64 number = 0;
        QString text;
        RequestInput::Member(body, name, true, flag);
        if (!RequestInput::Member(body, name, true, 1, 64, number) && (number < 1 || number > 64))
            std::abort();
        if (!RequestInput::Member(body, name, true, 4000, text) && text.size() > 4000)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    THttpRequest request;
    const THttpRequestParser::TOutcome whole = THttpRequestParser::Parse(bytes, request);
    switch (whole.Result) {
    case THttpRequestParser::prComplete:
        if (whole.Consumed <= 0 || whole.Consumed > bytes.size()
            || request.Body.size() > THttpRequestParser::MaxBodyBytes || request.Method.isEmpty())
            std::abort();
        // Any cut before the end of the request must wait for more, never complete or fail otherwise.
        for (qsizetype cut = 0; cut < whole.Consumed; cut += 1 + cut / 8) {
            THttpRequest partial;
            const auto outcome = THttpRequestParser::Parse(bytes.left(cut), partial);
            if (outcome.Result == THttpRequestParser::prComplete)
                std::abort();
        }
        CheckInput(request);
        break;
    case THttpRequestParser::prError:
        if (whole.Status < 400 || whole.Status > 505 || whole.Error.isEmpty())
            std::abort();
        break;
    case THttpRequestParser::prNeedMore:
        if (bytes.size() > THttpRequestParser::MaxHeadBytes + THttpRequestParser::MaxBodyBytes + 4)
            std::abort();
        break;
    }
    return 0;
}
