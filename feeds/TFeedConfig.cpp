/*
 * Moves the feed settings between memory and XML. LoadFromXML and SaveToXML handle the enclosing
 * element and leave the values to LoadValues and SaveValues, which use the same four element names
 * and must stay in step.
 */
#include "feeds/TFeedConfig.h"

#include "feeds/TFeedSource.h"
#include "foundation/TXMLi.h"

TFeedConfig::TFeedConfig(TFeedSource* Source)
    : FSource(Source)
{
}

bool TFeedConfig::LoadFromXML(IXML* Xml)
{
    // The bookmark brings the caller's reader back to where it stood, whether or not the move
    // succeeds.
    Xml->PushBookMark();
    // Without a "config" child the reads below find nothing and take their defaults.
    Xml->MoveTo(QStringLiteral("config"), false);
    LoadValues(Xml);
    Xml->PopBookMark();
    // Comes after the values are read, so the timer can use the new rate. LoadValues alone does
    // not restart it.
    if (FSource)
        FSource->StartTimer();
    return true;
}

void TFeedConfig::LoadValues(IXML* Xml)
{
    FURL = Xml->TextByName(QStringLiteral("url"))->AsString(QString());
    FRefreshRate = Xml->TextByName(QStringLiteral("rate"))->AsInteger(4);
    FStripHttp = Xml->TextByName(QStringLiteral("striphttp"))->AsBool(true);
    FStripNonAscii = Xml->TextByName(QStringLiteral("stripnonascii"))->AsBool(true);
}

void TFeedConfig::SaveToXML(IXML* Xml) const
{
    Xml->CreateElement(QStringLiteral("config"));
    SaveValues(Xml);
    Xml->CloseElement();
}

void TFeedConfig::SaveValues(IXML* Xml) const
{
    Xml->WriteElement(QStringLiteral("url"), FURL);
    Xml->WriteElement(QStringLiteral("rate"), qint32(FRefreshRate));
    Xml->WriteElement(QStringLiteral("striphttp"), FStripHttp);
    Xml->WriteElement(QStringLiteral("stripnonascii"), FStripNonAscii);
}
