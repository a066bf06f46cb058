#pragma once
#include <QtGlobal>

class TXMLUnicode;

enum TPlaybackOrder : quint8 { poSequential, poRandom, poLowestPlaycount };
// What happens to an item whose text does not fit its box in the source's scene.
enum TFitPolicy : quint8 { fpAirAnyway, fpSkipAutomatic, fpRefuse };
// What happens to characters that no font of the scene draws.
enum TGlyphPolicy : quint8 { gpKeep, gpRemoveAtTake };

// The settings of one data source or playlist.
class TDataSourceConfig {
public:
    float AutoPlayTime = 4.5f;
    bool AutoRefresh = false;
    bool AutoScroll = false;
    int AvoidReplayTime = 10;
    int MaxItems = 50;
    TPlaybackOrder Order = poSequential;
    bool UnplayedFirst = false;
    bool AutoFloat = false;
    bool AnimateOut = false;
    bool PlaybackEnabled = false; // not stored
    int Style = 0;
    int FontSize = 0;
    quint32 RundownColor = 0; // 0x00BBGGRR
    int RowColor = 0;
    // New items wait for the operator's approval before anything automatic may play them.
    bool RequireApproval = false;
    // "Items that do not fit": air anyway, skip in autoplay and GPI, or refuse every take.
    // A new source keeps what does not fit from automatic takes and leaves out characters without
    // a glyph; one read from a file without these settings keeps what it did before them.
    TFitPolicy FitPolicy = fpSkipAutomatic;
    // "Characters without a glyph": keep, or leave them out of what airs (the item keeps them).
    TGlyphPolicy GlyphPolicy = gpRemoveAtTake;

    // Reads the children of the current element; absent or unreadable values take the load
    // defaults (which differ from a new object's). Always true.
    bool LoadFromXML(TXMLUnicode& Xml);
    // Writes the settings as children of the current element.
    void SaveToXML(TXMLUnicode& Xml) const;
};
