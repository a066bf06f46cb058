#pragma once
#include <functional>

class IItemPictures;
class IItemPlayout;
class TgvConfigData;
class TItemGates;
class TSaveStatus;

// The services the managers and their data sources use, handed down by the object that creates
// them. The owner fills it as it creates each service and clears an entry before that service goes:
// Playout comes after the managers and goes before them, so it is nullptr outside that span.
struct TContentServices {
    TgvConfigData* Config = nullptr;
    TItemGates* ItemGates = nullptr;
    TSaveStatus* SaveStatus = nullptr;
    IItemPictures* Pictures = nullptr;
    IItemPlayout* Playout = nullptr;
    // How many data sources and playlists there are now: the rundown colours rotate over them.
    std::function<int()> SourceCount;
};
