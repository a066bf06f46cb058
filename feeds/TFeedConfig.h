#pragma once
#include <QString>

class IXML;
class TFeedSource;

// The settings of a polling feed, stored as the "config" element inside the plug-in element.
// A new source does not strip non-ASCII data, but a stored element without "stripnonascii" loads
// as stripping: the two defaults differ on purpose.
class TFeedConfig {
public:
    explicit TFeedConfig(TFeedSource* Source);

    // Reads the "config" child of the current element (every value takes its default when the
    // element or the value is missing), then restarts the source's timer; always true.
    bool LoadFromXML(IXML* Xml);
    // Writes the "config" element at the writer's position.
    void SaveToXML(IXML* Xml) const;
    // The four values alone, inside a "config" element the caller opened (or stands in).
    void SaveValues(IXML* Xml) const;
    void LoadValues(IXML* Xml);

    QString URL() const { return FURL; }
    void SetURL(const QString& Value) { FURL = Value; }
    // Seconds between automatic refreshes; 0 or less means none.
    int RefreshRate() const { return FRefreshRate; }
    void SetRefreshRate(int Value) { FRefreshRate = Value; }
    bool StripHttp() const { return FStripHttp; }
    void SetStripHttp(bool Value) { FStripHttp = Value; }
    bool StripNonAscii() const { return FStripNonAscii; }
    void SetStripNonAscii(bool Value) { FStripNonAscii = Value; }

private:
    QString FURL = QStringLiteral("http://");
    int FRefreshRate = 4;
    TFeedSource* FSource;
    bool FStripHttp = true;
    bool FStripNonAscii = false;
};
