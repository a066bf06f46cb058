// Feeds arbitrary bodies to the YouTube readers (videos, live chat pages, errors): message items pass
// the network post checks, removals name what they remove, intervals stay in range.
#include "fuzz/FuzzNetworkReading.h"
#include "networks/YouTube/YouTubeChatReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TFeedReading reading(Size % 2 == 0, Size % 3 == 0);
    TNetworkFindings findings;
    TYouTubeChatPage page;
    ReadYouTubeChat(body, reading, page, findings);
    if (page.PollingIntervalMs < -1 || page.PollingIntervalMs > 3600000)
        std::abort();
    for (TChatEvent& event : page.Events) {
        if (event.Kind == TChatEvent::ceMessage)
            reading.Deliver(std::move(event.Item));
        else if (event.Key.isEmpty())
            std::abort();
    }
    CheckNetworkPosts(reading);
    TNetworkFindings videoFindings;
    if (ReadYouTubeLiveChatId(body, videoFindings).isEmpty() == videoFindings.Problem.isEmpty())
        std::abort();
    ReadYouTubeError(body);
    YouTubeVideoId(QString::fromUtf8(body));
    return 0;
}
