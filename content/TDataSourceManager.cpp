#include "TDataSourceManager.h"

#include "AppFolder.h"
#include "TLiveDataSource.h"
#include "TXMLUnicode.h"
#include "gsEvents.h"

#include <QFileInfo>

TDataSourceManager::TDataSourceManager(TgsHost* Host)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FHost(Host)
{
    FFactories = std::make_unique<TDataSourceFactories>(this);
}

TDataSourceManager::~TDataSourceManager()
{
    FFactories.reset();
    FEventLinks.reset();
    FDataSources.clear();
}

QString TDataSourceManager::FileName()
{
    return ApplicationFolder() + QStringLiteral("Sources.xml");
}

void TDataSourceManager::LoadDataSources()
{
    if (!QFileInfo::exists(FileName()))
        return;
    TXMLUnicode xml;
    xml.LoadFromFile(FileName());
    if (!xml.SetRoot())
        return;
    if (xml.Root()->Name() != QLatin1String("sources") && !xml.MoveTo(QStringLiteral("sources"), true))
        return;
    FDataSources.clear();
    while (xml.Next(QStringLiteral("source"))) {
        xml.PushBookMark();
        const quint32 uid = quint32(xml.TextByName(QStringLiteral("fcc")).AsDWORD(0));
        if (TDataSourceFactory* factory = FFactories->ByUID(uid)) {
            TLiveDataSource* source = factory->CreateDataSource();
            source->LoadFromXML(xml);
            FDataSources.emplace_back(source);
            FEventLinks->Notify(evDataSourceAdded, source);
        }
        xml.PopBookMark();
    }
}

bool TDataSourceManager::SaveDataSources() const
{
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("sources"));
    for (const auto& source : FDataSources) {
        xml.PushBookMark();
        source->SaveToXML(xml);
        xml.PopBookMark();
    }
    xml.CloseElement();
    return xml.SaveToFile(FileName());
}

void TDataSourceManager::AddDataSource(TLiveDataSource* Source)
{
    FDataSources.emplace_back(Source);
    FEventLinks->Notify(evDataSourceAdded, Source);
}

void TDataSourceManager::Delete(TLiveDataSource* Source)
{
    for (auto it = FDataSources.begin(); it != FDataSources.end(); ++it) {
        if (it->get() == Source) {
            std::unique_ptr<TLiveDataSource> owned = std::move(*it);
            FDataSources.erase(it);
            FEventLinks->Notify(evDataSourceDeleted, Source);
            return;
        }
    }
}

void TDataSourceManager::ShowDataSource(TLiveDataSource* Source)
{
    FEventLinks->Notify(evShowDataSource, Source);
}

TLiveDataSource* TDataSourceManager::ByGUID(const QUuid& GUID) const
{
    for (const auto& source : FDataSources)
        if (source->GUID() == GUID)
            return source.get();
    return nullptr;
}
