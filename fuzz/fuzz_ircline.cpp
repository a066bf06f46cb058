// Feeds arbitrary chat server output, line by line, to the IRC line reader and the Twitch chat
// reading: every command read is a word, every message item passes the network post checks.
#include "fuzz/FuzzNetworkReading.h"
#include "networks/Twitch/IrcMessage.h"
#include "networks/Twitch/TwitchChatReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TFeedReading reading(Size % 2 == 0, Size % 3 == 0);
    for (const QByteArray& line : input.split('\n')) {
        TIrcMessage message;
        if (!ParseIrcLine(line, message))
            continue;
        if (message.Command.isEmpty() || message.Command.contains(QLatin1Char(' ')))
            std::abort();
        std::vector<TChatEvent> events;
        ReadTwitchMessage(message, reading, events);
        for (TChatEvent& event : events) {
            if (event.Kind == TChatEvent::ceMessage)
                reading.Deliver(std::move(event.Item));
            else if (event.Kind != TChatEvent::ceClearChat && event.Key.isEmpty())
                std::abort();
        }
    }
    CheckNetworkPosts(reading);
    return 0;
}
