#include "TDataSourceManager.h"

#include "AppFolder.h"
#include "TLiveDataSource.h"
#include "TXMLUnicode.h"
#include "TgsHost.h"
#include "gsEvents.h"


TDataSourceManager::TDataSourceManager(TgsHost* Host)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FDataSources(FEventLinks.get(), evDataSourceAdded, evDataSourceDeleted, false, &TDataSourceManager::FileName,
          [this] { return std::make_unique<TDocumentSnapshot>(FDataSources.Document(QStringLiteral("sources"))); },
          Host ? Host->SaveStatus() : nullptr, QByteArrayLiteral("SaveSources"))
    , FHost(Host)
{
    FFactories = std::make_unique<TDataSourceFactories>(this);
}

TDataSourceManager::~TDataSourceManager()
{
    FFactories.reset();
    FDataSources.Clear();
    FEventLinks.reset();
}

QString TDataSourceManager::FileName()
{
    return ApplicationFolder() + QStringLiteral("Sources.xml");
}

void TDataSourceManager::LoadDataSources()
{
    TXMLUnicode xml;
    if (!TSourceList<TLiveDataSource>::OpenFile(xml, QStringLiteral("sources"), FileName()))
        return;
    FDataSources.Clear();
    while (xml.Next(QStringLiteral("source"))) {
        xml.PushBookMark();
        const quint32 uid = quint32(xml.TextByName(QStringLiteral("fcc")).AsDWORD(0));
        if (TDataSourceFactory* factory = FFactories->ByUID(uid)) {
            TLiveDataSource* source = factory->CreateDataSource();
            source->LoadFromXML(xml);
            FDataSources.AddLoaded(source);
        }
        xml.PopBookMark();
    }
}

bool TDataSourceManager::SaveDataSources() { return FDataSources.Save(); }

void TDataSourceManager::ScheduleSave() { FDataSources.ScheduleSave(); }

void TDataSourceManager::AddDataSource(TLiveDataSource* Source) { FDataSources.Add(Source); }

void TDataSourceManager::Delete(TLiveDataSource* Source) { FDataSources.Delete(Source); }

void TDataSourceManager::ShowDataSource(TLiveDataSource* Source)
{
    FEventLinks->Notify(evShowDataSource, Source);
}

TLiveDataSource* TDataSourceManager::ByGUID(const QUuid& GUID) const { return FDataSources.ByGUID(GUID); }
