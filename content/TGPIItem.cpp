#include "content/TGPIItem.h"

#include "foundation/TXML.h"

QString GPIActionName(int Action)
{
    switch (Action) {
    case gaAnimateOn:
        return QStringLiteral("Animate On");
    case gaAutoPlayOn:
        return QStringLiteral("AutoPlay On");
    case gaAutoPlayOff:
        return QStringLiteral("AutoPlay Off");
    case gaToggleAutoPlay:
        return QStringLiteral("AutoPlay Toggle");
    case gaAnimateOff:
        return QStringLiteral("Animate Off");
    case gaAdvance:
        return QStringLiteral("Advance");
    case gaRefresh:
        return QStringLiteral("Refresh Data Source");
    case gaPollOpen:
        return QStringLiteral("Open Poll");
    case gaPollClose:
        return QStringLiteral("Close Poll");
    case gaPollReset:
        return QStringLiteral("Reset Poll");
    default:
        return QString();
    }
}

void TGPIItem::Assign(const TGPIItem& Item)
{
    FAction = Item.FAction;
    FBoard = Item.FBoard;
    FPin = Item.FPin;
    FDataSource = Item.FDataSource;
}

void TGPIItem::LoadFromXML(TXML& Xml)
{
    FAction = TGPIAction(Xml.TextByName(QStringLiteral("action")).AsInteger(0));
    FBoard = Xml.TextByName(QStringLiteral("board")).AsInteger(0);
    FPin = Xml.TextByName(QStringLiteral("pin")).AsInteger(0);
    FDataSource = Xml.TextByName(QStringLiteral("datasource")).AsGUID(QUuid());
}

void TGPIItem::SaveToXML(TXML& Xml) const
{
    Xml.WriteElement(QStringLiteral("action"), qint32(FAction));
    Xml.WriteElement(QStringLiteral("board"), qint32(FBoard));
    Xml.WriteElement(QStringLiteral("pin"), qint32(FPin));
    Xml.WriteElement(QStringLiteral("datasource"), FDataSource);
}
