// Feeds arbitrary bodies to the Web Feed reader (RSS, Atom, JSON Feed, told apart by the body).
#include "fuzz/FuzzNetworkReading.h"
#include "networks/TNetworkSource.h"
#include "networks/WebFeed/WebFeedReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TFeedReading reading(Size % 2 == 0, Size % 3 == 0);
    TNetworkFindings findings;
    ReadWebFeed(body, reading, WebPictures(QStringLiteral("https://feeds.example/news/")),
        QStringLiteral("Feed"), findings);
    CheckNetworkPosts(reading);
    return 0;
}
