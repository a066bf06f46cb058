// Feeds arbitrary bodies to the Mastodon timeline reader, with every option combination.
#include "fuzz/FuzzNetworkReading.h"
#include "networks/Mastodon/MastodonReader.h"
#include "networks/TNetworkSource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TMastodonOptions options;
    // The divisors share no factor, so lengths alone reach all sixteen combinations: 6 bytes set
    // both options and neither reading flag, 35 bytes the reverse, and 210 bytes, like empty
    // input, set everything.
    options.ExcludeBoosts = Size % 2 == 0;
    options.IncludeContentWarnings = Size % 3 == 0;
    TFeedReading reading(Size % 5 == 0, Size % 7 == 0);
    TNetworkFindings findings;
    ReadMastodonTimeline(body, options, reading, findings);
    CheckNetworkPosts(reading);
    return 0;
}
