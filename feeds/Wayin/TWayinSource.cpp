/*
 * Turns a Wayin XML payload into content items. The constructor hands ReadPayload to TFeedSource;
 * ReadPayload walks the posts and delivers a TContentItem for each one that still has text after
 * cleaning.
 */
#include "feeds/Wayin/TWayinSource.h"

#include "content/TContentItem.h"

TWayinSource::TWayinSource()
    : TFeedSource({ QStringLiteral("Wayin"), QStringLiteral("Wayin"), 4, 99999, &TWayinSource::ReadPayload })
{
}

void TWayinSource::ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading)
{
    InChild(Xml, QStringLiteral("tweets"), [&] {
        ForEach(Xml, QStringLiteral("tweet"), [&] {
            const QString text = Reading.CleanText(TextOf(Xml, QStringLiteral("text")));
            // Leaves only this post's lambda, before an item is created for it.
            if (text.isEmpty())
                return;
            auto item = std::make_unique<TContentItem>();
            item->AddField(fnText, text, ftText);
            item->SetID(TextOf(Xml, QStringLiteral("id_str")));
            InChild(Xml, QStringLiteral("user"), [&] {
                item->AddField(fnName, Reading.Clean(TextOf(Xml, QStringLiteral("name"))), ftText);
                // The "@" is added before cleaning, so Clean sees the whole name as it will be
                // shown.
                item->AddField(fnScreenName,
                    Reading.Clean(QLatin1Char('@') + TextOf(Xml, QStringLiteral("screen_name"))), ftText);
                // The payload's location is not read.
                item->AddField(fnLocation, QString(), ftText);
                item->AddField(
                    fnAvatar, BiggerAvatar(TextOf(Xml, QStringLiteral("profile_image_url"))), ftImage);
            });
            item->AddField(fnSource, QStringLiteral("Wayin"), ftText);
            // Hands over ownership, so every field must be added before this.
            Reading.Deliver(std::move(item));
        });
    });
}
