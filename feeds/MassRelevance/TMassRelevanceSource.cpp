/*
 * Turns an XML answer into content items. The constructor hands ReadPayload to the base class,
 * which also gets the service's names and numbers; RequestURL settles the address, and ReadPayload
 * delivers an item for each status that has text left after cleaning.
 */
#include "feeds/MassRelevance/TMassRelevanceSource.h"

#include "content/TContentItem.h"

TMassRelevanceSource::TMassRelevanceSource()
    : TFeedSource({ QStringLiteral("Mass Relevance"), QStringLiteral("MassRelevance"), 4, 99999,
        &TMassRelevanceSource::ReadPayload })
{
}

QString TMassRelevanceSource::RequestURL() const
{
    QString url = Config().URL();
    if (!url.contains(QStringLiteral("limit="), Qt::CaseSensitive))
        url += QStringLiteral("?limit=20");
    return url;
}

void TMassRelevanceSource::ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading)
{
    ForEach(Xml, QStringLiteral("status"), [&] {
        const QString text = Reading.CleanText(TextOf(Xml, QStringLiteral("text")));
        // Tested on the cleaned text, so a post that cleaning emptied is left out; the return
        // leaves just this callback.
        if (text.isEmpty())
            return;
        auto item = std::make_unique<TContentItem>();
        item->AddField(fnText, text, ftText);
        item->SetID(TextOf(Xml, QStringLiteral("id")));
        InChild(Xml, QStringLiteral("user"), [&] {
            item->AddField(fnName, Reading.Clean(TextOf(Xml, QStringLiteral("name"))), ftText);
            // The at sign goes on before cleaning, so an empty screen name reaches Clean as a lone
            // "@".
            item->AddField(fnScreenName,
                Reading.Clean(QLatin1Char('@') + TextOf(Xml, QStringLiteral("screen_name"))), ftText);
            item->AddField(fnLocation, Reading.Clean(TextOf(Xml, QStringLiteral("location"))), ftText);
            item->AddField(fnAvatar, BiggerAvatar(TextOf(Xml, QStringLiteral("profile_image_url"))), ftImage);
        });
        item->AddField(fnSource, QStringLiteral("Mass Relevance"), ftText);
        Reading.Deliver(std::move(item));
    });
}
