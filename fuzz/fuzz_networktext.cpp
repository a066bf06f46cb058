// Feeds arbitrary text to the shared helpers of the network feeds: HTML to plain text (both link
// modes), character references, feed times and rate-limit headers.
#include "networks/HtmlText.h"
#include "networks/NetworkPost.h"
#include "networks/RateLimit.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QString text = QString::fromUtf8(bytes);
    for (THtmlLinks links : { hlPlain, hlMastodon }) {
        const QString plain = HtmlToPlainText(text, links);
        // One line, no doubled or outer spaces.
        if (plain.contains(QChar(10)) || plain.contains(QLatin1String("  ")) || plain != plain.trimmed())
            std::abort();
    }
    DecodeEntities(text);
    const QDateTime time = ParseFeedTime(text);
    if (time.isValid() && time.timeSpec() != Qt::UTC && time.offsetFromUtc() != 0)
        std::abort();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<QByteArray> parts = bytes.split('\n');
    TRawHeaders headers;
    for (const QByteArray& part : parts) {
        const qsizetype colon = part.indexOf(':');
        headers.append({ part.left(colon), colon < 0 ? QByteArray() : part.mid(colon + 1) });
    }
    ReadRateLimit(headers, 429, now);
    return 0;
}
