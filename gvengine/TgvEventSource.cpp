#include "gvengine/TgvEventSource.h"

#include <algorithm>

namespace {
int NextCookie()
{
    // Cookies are unique across the process so that a cookie never detaches another object's sink.
    static int cookie = 0;
    return ++cookie;
}
} // namespace

TgvEventSource::TgvEventSource(const QUuid& IID)
    : FIID(IID)
{
}

int TgvEventSource::Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink)
{
    if (!Sink || IID != FIID)
        return 0;
    const int cookie = NextCookie();
    FSinks.emplace_back(cookie, Sink);
    return cookie;
}

bool TgvEventSource::Unadvise(int Cookie)
{
    return std::erase_if(FSinks, [&](const auto& entry) { return entry.first == Cookie; }) > 0;
}

void TgvEventSource::Raise(int DispID, const QVariantList& Arguments)
{
    const auto round = FSinks;
    for (const auto& [cookie, sink] : round) {
        const bool attached = std::any_of(FSinks.begin(), FSinks.end(),
            [cookie = cookie](const auto& entry) { return entry.first == cookie; });
        if (attached)
            sink->Invoke(DispID, Arguments);
    }
}
