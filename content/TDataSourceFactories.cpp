#include "content/TDataSourceFactories.h"

#include "content/FeedFactories.h"
#include "content/TLiveDataSource.h"

TDataSourceFactory::TDataSourceFactory(
    TDataSourceFactories* Factories, TInterfacePtr<IDataSourceFactory> Factory)
    : FFactory(std::move(Factory))
    , FFactories(Factories)
{
}

TLiveDataSource* TDataSourceFactory::CreateDataSource()
{
    auto* source = new TLiveDataSource(FFactories->Manager());
    FFactory->CreateDataSource(source->Source);
    source->Factory = FFactory;
    source->SetFourCC(FFactory->GetUID());
    if (source->Source)
        source->Source->Init(source);
    return source;
}

TDataSourceFactories::TDataSourceFactories(TDataSourceManager* Manager)
    : FManager(Manager)
{
    LoadFactory();
}

void TDataSourceFactories::LoadFactory()
{
    for (auto& factory : CreateFeedFactories())
        FItems.push_back(std::make_unique<TDataSourceFactory>(this, std::move(factory)));
}

TDataSourceFactory* TDataSourceFactories::ByUID(quint32 UID) const
{
    for (const auto& item : FItems)
        if (item->Factory()->GetUID() == UID)
            return item.get();
    return nullptr;
}
