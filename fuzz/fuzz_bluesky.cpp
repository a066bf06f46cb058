// Feeds arbitrary bodies to the Bluesky search reader.
#include "fuzz/FuzzNetworkReading.h"
#include "networks/Bluesky/BlueskyReader.h"
#include "networks/TNetworkSource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    // The input length picks the flags: 6 bytes turn on both reading flags but not the search
    // flag, and 30 bytes turn on all three at once.
    TFeedReading reading(Size % 2 == 0, Size % 3 == 0);
    TNetworkFindings findings;
    ReadBlueskySearch(body, Size % 5 == 0, reading, findings);
    CheckNetworkPosts(reading);
    return 0;
}
