#include "content/TDataSourceConfig.h"

#include "foundation/TXMLUnicode.h"

namespace {

QString ColorText(quint32 Color)
{
    return QStringLiteral("$%1").arg(Color, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void TDataSourceConfig::SaveToXML(TXMLUnicode& Xml) const
{
    Xml.WriteElement(QStringLiteral("avoidreplaytime"), qint32(AvoidReplayTime));
    Xml.WriteElement(QStringLiteral("autorefresh"), AutoRefresh);
    Xml.WriteElement(QStringLiteral("autoplaytime"), double(AutoPlayTime));
    Xml.WriteElement(QStringLiteral("autoscroll"), AutoScroll);
    Xml.WriteElement(QStringLiteral("unplayed"), UnplayedFirst);
    Xml.WriteElement(QStringLiteral("max"), qint32(MaxItems));
    Xml.WriteElement(QStringLiteral("order"), qint32(Order));
    Xml.WriteElement(QStringLiteral("autofloat"), AutoFloat);
    Xml.WriteElement(QStringLiteral("animout"), AnimateOut);
    Xml.WriteElement(QStringLiteral("style"), qint32(Style));
    Xml.WriteElement(QStringLiteral("fontsize"), qint32(FontSize));
    Xml.WriteElement(QStringLiteral("color"), ColorText(RundownColor));
    Xml.WriteElement(QStringLiteral("rowcolor"), qint32(RowColor));
    Xml.WriteElement(QStringLiteral("requireapproval"), RequireApproval);
    Xml.WriteElement(QStringLiteral("fitpolicy"), qint32(FitPolicy));
    Xml.WriteElement(QStringLiteral("glyphpolicy"), qint32(GlyphPolicy));
}

bool TDataSourceConfig::LoadFromXML(TXMLUnicode& Xml)
{
    AvoidReplayTime = Xml.TextByName(QStringLiteral("avoidreplaytime")).AsInteger(15);
    AutoPlayTime = float(Xml.TextByName(QStringLiteral("autoplaytime")).AsFloat(4.0));
    AutoRefresh = Xml.TextByName(QStringLiteral("autorefresh")).AsBool(true);
    AutoScroll = Xml.TextByName(QStringLiteral("autoscroll")).AsBool(true);
    UnplayedFirst = Xml.TextByName(QStringLiteral("unplayed")).AsBool(true);
    MaxItems = qMax(10, Xml.TextByName(QStringLiteral("max")).AsInteger(150));
    Order = TPlaybackOrder(quint8(Xml.TextByName(QStringLiteral("order")).AsInteger(0)));
    AutoFloat = Xml.TextByName(QStringLiteral("autofloat")).AsBool(false);
    AnimateOut = Xml.TextByName(QStringLiteral("animout")).AsBool(false);
    RequireApproval = Xml.TextByName(QStringLiteral("requireapproval")).AsBool(false);
    // A value this program does not know falls back to today's behaviour.
    const int fit = Xml.TextByName(QStringLiteral("fitpolicy")).AsInteger(fpAirAnyway);
    FitPolicy = fit >= fpAirAnyway && fit <= fpRefuse ? TFitPolicy(fit) : fpAirAnyway;
    GlyphPolicy = Xml.TextByName(QStringLiteral("glyphpolicy")).AsInteger(gpKeep) == gpRemoveAtTake
        ? gpRemoveAtTake
        : gpKeep;
    Style = Xml.TextByName(QStringLiteral("style")).AsInteger(0);
    FontSize = Xml.TextByName(QStringLiteral("fontsize")).AsInteger(9);
    RowColor = Xml.TextByName(QStringLiteral("rowcolor")).AsInteger(0);
    // Decimal, or "$" and hexadecimal; a text that is neither keeps the colour chosen at creation.
    const QString color
        = Xml.TextByName(QStringLiteral("color")).AsString(QStringLiteral("$00A6A6A6")).trimmed();
    bool ok = false;
    const qint64 value
        = color.startsWith(QLatin1Char('$')) ? color.mid(1).toLongLong(&ok, 16) : color.toLongLong(&ok, 10);
    if (ok && value >= INT32_MIN && value <= UINT32_MAX)
        RundownColor = quint32(value);
    return true;
}
