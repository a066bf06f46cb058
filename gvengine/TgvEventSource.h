#pragma once
#include "engine/api/gvEngineApi.h"

#include <vector>

// The sinks attached to one event interface of an object.
class TgvEventSource {
public:
    explicit TgvEventSource(const QUuid& IID);

    // A cookie above 0, or 0 for an empty sink or another interface.
    int Advise(const QUuid& IID, const gvPtr<IgvEventSink>& Sink);
    bool Unadvise(int Cookie);
    // Calls every attached sink in the order attached; a sink detached by an earlier one in the
    // same round is skipped.
    void Raise(int DispID, const QVariantList& Arguments);

private:
    QUuid FIID;
    std::vector<std::pair<int, gvPtr<IgvEventSink>>> FSinks;
};
