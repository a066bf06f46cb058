#include "moderation/TFilterSettings.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

bool TFilterSettings::IsEmpty() const
{
    return BlockList.trimmed().isEmpty() && Languages.isEmpty() && !DropReposts && !DropReplies && !DropLinks
        && !DropWithoutText && MaxAgeMinutes <= 0;
}

void TFilterSettings::Write(QXmlStreamWriter& Xml) const
{
    const auto flag = [](bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); };
    Xml.writeTextElement(QStringLiteral("blocklist"), BlockList);
    Xml.writeTextElement(QStringLiteral("languages"), Languages.join(QLatin1Char(',')));
    Xml.writeTextElement(QStringLiteral("reposts"), flag(DropReposts));
    Xml.writeTextElement(QStringLiteral("replies"), flag(DropReplies));
    Xml.writeTextElement(QStringLiteral("links"), flag(DropLinks));
    Xml.writeTextElement(QStringLiteral("notext"), flag(DropWithoutText));
    Xml.writeTextElement(QStringLiteral("olderthan"), QString::number(MaxAgeMinutes));
}

void TFilterSettings::Read(QXmlStreamReader& Xml)
{
    while (Xml.readNextStartElement()) {
        const QStringView name = Xml.name();
        const QString text = Xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == QLatin1String("blocklist"))
            BlockList = text;
        else if (name == QLatin1String("languages"))
            Languages = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (name == QLatin1String("reposts"))
            DropReposts = text == QLatin1String("1");
        else if (name == QLatin1String("replies"))
            DropReplies = text == QLatin1String("1");
        else if (name == QLatin1String("links"))
            DropLinks = text == QLatin1String("1");
        else if (name == QLatin1String("notext"))
            DropWithoutText = text == QLatin1String("1");
        else if (name == QLatin1String("olderthan"))
            MaxAgeMinutes = qMax(0, text.toInt());
    }
}
