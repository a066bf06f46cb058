#include "content/TDataSourceManager.h"

#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "foundation/TXMLUnicode.h"

TDataSourceManager::TDataSourceManager(const TContentServices* Services)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FDataSources(
          FEventLinks.get(), evDataSourceAdded, evDataSourceDeleted, false, &TDataSourceManager::FileName,
          [this] {
              return std::make_unique<TDocumentSnapshot>(FDataSources.Document(QStringLiteral("sources")));
          },
          Services ? Services->SaveStatus : nullptr, QByteArrayLiteral("SaveSources"))
    , FServices(Services)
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
    FDataSources.Load(QStringLiteral("sources"), QStringLiteral("source"), FileName(),
        [this](TXMLUnicode& xml, QString& problem) -> TLiveDataSource* {
            // Cut off inside: its settings (the query, the account) may be missing.
            if (xml.Current()->Unfinished())
                return nullptr;
            const quint32 uid = quint32(xml.TextByName(QStringLiteral("fcc")).AsDWORD(0));
            TDataSourceFactory* factory = FFactories->ByUID(uid);
            if (!factory) {
                problem = QStringLiteral("it holds a data source of a type the program does not know (%1)")
                              .arg(uid);
                return nullptr;
            }
            TLiveDataSource* source = factory->CreateDataSource();
            source->LoadFromXML(xml);
            return source;
        });
}

bool TDataSourceManager::SaveDataSources()
{
    return FDataSources.Save();
}

void TDataSourceManager::ScheduleSave()
{
    FDataSources.ScheduleSave();
}

void TDataSourceManager::AddDataSource(TLiveDataSource* Source)
{
    FDataSources.Add(Source);
}

void TDataSourceManager::Delete(TLiveDataSource* Source)
{
    FDataSources.Delete(Source);
}

void TDataSourceManager::ShowDataSource(TLiveDataSource* Source)
{
    FEventLinks->Notify(evShowDataSource, Source);
}

TLiveDataSource* TDataSourceManager::ByGUID(const QUuid& GUID) const
{
    return FDataSources.ByGUID(GUID);
}
