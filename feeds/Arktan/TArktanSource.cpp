#include "feeds/Arktan/TArktanSource.h"

#include "content/TContentItem.h"

namespace {

// What follows the last "/" of an id; the whole id when it has none.
QString LastSegment(const QString& Id)
{
    return Id.mid(Id.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TArktanSource::TArktanSource()
    : TFeedSource(
        { QStringLiteral("Arktan"), QStringLiteral("Arktan"), 4, 99999, &TArktanSource::ReadPayload })
{
}

void TArktanSource::ReadPayload(TXMLUnicode& Xml, TFeedReading& Reading)
{
    ForEach(Xml, QStringLiteral("entries"), [&] {
        QString text;
        InChild(Xml, QStringLiteral("object"),
            [&] { text = Reading.CleanText(TextOf(Xml, QStringLiteral("title"))); });
        if (text.isEmpty())
            return;
        auto item = std::make_unique<TContentItem>();
        item->AddField(fnText, text, ftText);
        InChild(Xml, QStringLiteral("object"),
            [&] { item->SetID(LastSegment(TextOf(Xml, QStringLiteral("id")))); });
        InChild(Xml, QStringLiteral("actor"), [&] {
            item->AddField(fnName, Reading.Clean(TextOf(Xml, QStringLiteral("title"))), ftText);
            item->AddField(fnScreenName,
                Reading.Clean(QLatin1Char('@') + LastSegment(TextOf(Xml, QStringLiteral("id")))), ftText);
            item->AddField(fnAvatar, BiggerAvatar(TextOf(Xml, QStringLiteral("avatar"))), ftImage);
        });
        InChild(Xml, QStringLiteral("geo"), [&] {
            InChild(Xml, QStringLiteral("properties"), [&] {
                item->AddField(fnLocation, Reading.Clean(TextOf(Xml, QStringLiteral("location"))), ftText);
            });
        });
        item->AddField(fnSource, QStringLiteral("Arktan"), ftText);
        Reading.Deliver(std::move(item));
    });
}
