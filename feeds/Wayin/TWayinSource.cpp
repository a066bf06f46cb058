#include "TWayinSource.h"

#include "TContentItem.h"

TWayinSource::TWayinSource()
    : TFeedSource({ QStringLiteral("Wayin"), QStringLiteral("Wayin"), 4, 99999, true })
{
}

void TWayinSource::ReadPayload(TXMLUnicode& Xml)
{
    InChild(Xml, QStringLiteral("tweets"), [&] {
        ForEach(Xml, QStringLiteral("tweet"), [&] {
            const QString text = CleanText(TextOf(Xml, QStringLiteral("text")));
            if (text.isEmpty())
                return;
            auto item = std::make_unique<TContentItem>();
            item->AddField(fnText, text, ftText);
            item->SetID(TextOf(Xml, QStringLiteral("id_str")));
            InChild(Xml, QStringLiteral("user"), [&] {
                item->AddField(fnName, Clean(TextOf(Xml, QStringLiteral("name"))), ftText);
                item->AddField(fnScreenName,
                    Clean(QLatin1Char('@') + TextOf(Xml, QStringLiteral("screen_name"))), ftText);
                // The payload's location is not read.
                item->AddField(fnLocation, QString(), ftText);
                item->AddField(
                    fnAvatar, BiggerAvatar(TextOf(Xml, QStringLiteral("profile_image_url"))), ftImage);
            });
            item->AddField(fnSource, QStringLiteral("Wayin"), ftText);
            Deliver(std::move(item));
        });
    });
}
