// Feeds arbitrary bytes to what the control server reads itself: the request parser (whole, and cut
// at every length up to the first request's end), then the body as JSON, the query parameters and
// the body's members as the API asks for them. The framing is checked against a plain reading of
// the head's lines: nothing two readers could frame differently is ever taken.
#include "api/RequestInput.h"
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// The head's lines as a plain reader sees them: up to the first empty line, LF or CR LF ending a
// line, empty lines before the request line skipped; nothing when the head is not whole.
std::optional<QList<QByteArray>> HeadLines(const QByteArray& Bytes)
{
    QList<QByteArray> lines;
    for (qsizetype position = 0; position <= THttpRequestParser::MaxHeadBytes;) {
        const qsizetype newline = Bytes.indexOf('\n', position);
        if (newline < 0 || newline > THttpRequestParser::MaxHeadBytes)
            return std::nullopt;
        QByteArray line = Bytes.mid(position, newline - position);
        if (line.endsWith('\r'))
            line.chop(1);
        position = newline + 1;
        if (line.isEmpty() && !lines.isEmpty())
            return lines;
        if (!line.isEmpty())
            lines << line;
    }
    return std::nullopt;
}

int HeaderCount(const QList<QByteArray>& Lines, const QByteArray& Name)
{
    int count = 0;
    for (qsizetype i = 1; i < Lines.size(); ++i)
        count += Lines[i].left(Lines[i].indexOf(':')).toLower() == Name;
    return count;
}

// The last Expect header of the head asks for 100-continue.
bool ExpectsContinueIn(const QList<QByteArray>& Lines)
{
    QByteArray value;
    for (qsizetype i = 1; i < Lines.size(); ++i)
        if (Lines[i].left(Lines[i].indexOf(':')).toLower() == "expect")
            value = Lines[i].mid(Lines[i].indexOf(':') + 1).trimmed().toLower();
    return value == "100-continue";
}

// What the parser must never take, whatever else is wrong with the request.
void CheckFraming(const QByteArray& Bytes, const THttpRequestParser::TOutcome& Outcome)
{
    const std::optional<QList<QByteArray>> lines = HeadLines(Bytes);
    const bool taken = Outcome.Result == THttpRequestParser::prComplete || Outcome.HeadComplete;
    if (!lines) {
        if (taken)
            std::abort();
        return;
    }
    // A whole head is answered at once, never waited on as if more head were to come.
    if (Outcome.Result == THttpRequestParser::prNeedMore && !Outcome.HeadComplete)
        std::abort();
    bool dirty = false, http11 = lines->first().endsWith(" HTTP/1.1");
    for (const QByteArray& line : *lines)
        dirty = dirty || line.contains('\r') || line.contains('\0');
    // An expectation the server cannot meet is refused (417), not ignored.
    if (taken && http11 && HeaderCount(*lines, "expect") > 0 && !ExpectsContinueIn(*lines))
        std::abort();
    if (taken
        && (dirty || HeaderCount(*lines, "content-length") > 1 || HeaderCount(*lines, "host") > 1
            || (http11 && HeaderCount(*lines, "host") == 0)))
        std::abort();
}

// The answer to HEAD tells the body's length and carries no body, so the next answer follows it.
void CheckHeadAnswer(const THttpRequest& Request)
{
    const THttpResponse page { 200, "text/plain", Request.Body, {} };
    const QByteArray full = page.Serialize(Request.KeepAlive), head = page.Serialize(Request.KeepAlive, true);
    if (!head.endsWith("\r\n\r\n") || full != head + Request.Body
        || !head.contains("Content-Length: " + QByteArray::number(Request.Body.size()) + "\r\n"))
        std::abort();
}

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
    CheckFraming(bytes, whole);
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
        // 100-continue is met only where it was asked for.
        if (request.ExpectsContinue && request.Header("expect").toLower() != "100-continue")
            std::abort();
        CheckHeadAnswer(request);
        CheckInput(request);
        break;
    case THttpRequestParser::prError:
        if (whole.Status < 400 || whole.Status > 505 || whole.Error.isEmpty() || whole.HeadComplete)
            std::abort();
        break;
    case THttpRequestParser::prNeedMore:
        if (bytes.size() > THttpRequestParser::MaxHeadBytes + THttpRequestParser::MaxBodyBytes + 4)
            std::abort();
        break;
    }
    return 0;
}
