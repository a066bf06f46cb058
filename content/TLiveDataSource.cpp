#include "content/TLiveDataSource.h"

#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/gsEvents.h"
#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLi.h"

TLiveDataSource::TLiveDataSource(TDataSourceManager* Manager)
    : TBaseDataSource(Manager ? Manager->Services() : nullptr)
{
}

TLiveDataSource::~TLiveDataSource()
{
    if (Source) {
        Source = nullptr;
        FFourCC = 0;
    }
}

bool TLiveDataSource::Admitted(TContentItem* Item)
{
    TItemGates* gates = Services() ? Services()->ItemGates : nullptr;
    if (!gates || gates->Arrive(*this, *Item).isEmpty())
        return true;
    delete Item;
    return false;
}

void TLiveDataSource::Add(TContentItem* Item)
{
    if (Admitted(Item))
        TBaseDataSource::Add(Item);
}

void TLiveDataSource::AddAtIndex(TContentItem* Item, int Index)
{
    if (Admitted(Item))
        TBaseDataSource::AddAtIndex(Item, Index);
}

bool TLiveDataSource::SupportsMaxItems() const
{
    return Factory && Factory->SupportsMaxItems();
}

void TLiveDataSource::SetAutoRefresh(bool Value)
{
    TBaseDataSource::SetAutoRefresh(Value);
    if (Source)
        Source->SetAutoRefresh(Value);
    ASyncEvent(evRefreshView, nullptr);
}

void TLiveDataSource::ClearAllItems()
{
    if (Source)
        Source->ClearAllItems();
    ClearItems();
}

void TLiveDataSource::RefreshData()
{
    if (Source)
        Source->RefreshData();
}

void TLiveDataSource::SaveToXML(TXMLUnicode& Xml)
{
    Xml.CreateElement(QStringLiteral("source"));
    Xml.WriteElement(QStringLiteral("fcc"), quint32(FFourCC));
    Xml.WriteElement(QStringLiteral("GUID"), GUID());
    Xml.WriteElement(QStringLiteral("name"), Name());
    Xml.WriteElement(QStringLiteral("desc"), FDescription);
    Xml.CreateElement(QStringLiteral("config"));
    Config().SaveToXML(Xml);
    Xml.CloseElement();
    Xml.CreateElement(QStringLiteral("plugin"));
    struct TCloseOnExit {
        TXMLUnicode& Xml;
        ~TCloseOnExit()
        {
            Xml.CloseElement(); // "plugin"
            Xml.CloseElement(); // "source"
        }
    } closeOnExit { Xml };
    if (Source) {
        TXMLi wrapper(&Xml);
        Source->SaveToXML(&wrapper);
    }
}

bool TLiveDataSource::LoadFromXML(TXMLUnicode& Xml)
{
    TXMLi wrapper(&Xml);
    QUuid guid;
    if (Xml.ElementExists(QStringLiteral("GUID")) && Xml.TextByName(QStringLiteral("GUID")).AsGUID(guid))
        SetGUID(guid);
    const QString name = Xml.TextByName(QStringLiteral("name")).AsString(QString());
    SetName(name.trimmed().isEmpty() ? QStringLiteral("Source") : name);
    SetDescription(Xml.TextByName(QStringLiteral("desc")).AsString(QString()));
    Xml.PushBookMark();
    if (Xml.MoveTo(QStringLiteral("config"), false))
        Config().LoadFromXML(Xml);
    Xml.PopBookMark();
    if (Source) {
        Xml.PushBookMark();
        if (Xml.MoveTo(QStringLiteral("plugin"), false))
            Source->LoadFromXML(&wrapper);
        Xml.PopBookMark();
        Source->SetAutoRefresh(Config().AutoRefresh);
    }
    return true;
}
