#pragma once
#include <QtGlobal>

class TXMLUnicode;

enum TPlaybackOrder : quint8 { poSequential, poRandom, poLowestPlaycount };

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

    // Reads the children of the current element; absent or unreadable values take the load
    // defaults (which differ from a new object's). Always true.
    bool LoadFromXML(TXMLUnicode& Xml);
    // Writes the settings as children of the current element.
    void SaveToXML(TXMLUnicode& Xml) const;
};
