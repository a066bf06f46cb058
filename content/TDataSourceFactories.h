#pragma once
#include "content/DataSourceInterfaces.h"

#include <memory>
#include <vector>

class TDataSourceFactories;
class TDataSourceManager;
class TLiveDataSource;

// Wraps one feed factory for the data source manager.
class TDataSourceFactory {
public:
    TDataSourceFactory(TDataSourceFactories* Factories, TInterfacePtr<IDataSourceFactory> Factory);

    IDataSourceFactory* Factory() const { return FFactory.get(); }
    // A new, unnamed live source with a fresh plug-in of this kind; the caller owns it.
    TLiveDataSource* CreateDataSource();

private:
    TInterfacePtr<IDataSourceFactory> FFactory;
    TDataSourceFactories* FFactories;
};

// The feed factories in registration order: Brisquel, Mass Relevance, Twitter, Arktan,
// Never.No, Wayin, then those the feed libraries added (AddFeedFactories).
class TDataSourceFactories {
public:
    explicit TDataSourceFactories(TDataSourceManager* Manager);

    void LoadFactory();
    // The first factory with that UID, or nullptr.
    TDataSourceFactory* ByUID(quint32 UID) const;
    int Count() const { return int(FItems.size()); }
    TDataSourceFactory* Item(int Index) const { return FItems[size_t(Index)].get(); }
    TDataSourceManager* Manager() const { return FManager; }

private:
    std::vector<std::unique_ptr<TDataSourceFactory>> FItems;
    TDataSourceManager* FManager;
};
