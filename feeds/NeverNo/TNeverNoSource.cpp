/*
 * Turns an XML answer into content items. Since the values of a post arrive as named fields in no
 * fixed order, ReadPayload first collects them into locals, then cleans and checks them, and
 * delivers the item last.
 */
#include "feeds/NeverNo/TNeverNoSource.h"

#include "content/TContentItem.h"

TNeverNoSource::TNeverNoSource()
    : TFeedSource(
        { QStringLiteral("Never.No"), QStringLiteral("Never.No"), 4, 99999, &TNeverNoSource::ReadPayload })
{
}

void TNeverNoSource::ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading)
{
    ForEach(Xml, QStringLiteral("entry"), [&] {
        // Fresh for each entry, so a missing field stays empty instead of keeping the previous
        // post's value. When a name is repeated, the last value wins.
        QString mid, message, nickname, picture;
        ForEach(Xml, QStringLiteral("field"), [&] {
            const QString name = Xml.GetAttrib(QStringLiteral("name")).AsString();
            const QString value = Xml.GetText().AsString();
            if (name == QLatin1String("mid"))
                mid = value;
            else if (name == QLatin1String("message"))
                message = value;
            else if (name == QLatin1String("nickname"))
                nickname = value;
            else if (name == QLatin1String("profile_image"))
                picture = value;
        });
        message = Reading.CleanText(message);
        nickname = Reading.Clean(nickname);
        // Checked after cleaning: a post needs both an id and some text that survived it.
        if (message.isEmpty() || mid.isEmpty())
            return;
        auto item = std::make_unique<TContentItem>();
        item->AddField(fnText, message, ftText);
        item->SetID(mid);
        // No field read here supplies a name or location, so both go in empty.
        item->AddField(fnName, QString(), ftText);
        item->AddField(fnScreenName, nickname, ftText);
        item->AddField(fnLocation, QString(), ftText);
        item->AddField(fnAvatar, picture, ftImage);
        item->AddField(fnSource, QStringLiteral("NeverNo"), ftText);
        Reading.Deliver(std::move(item));
    });
}
