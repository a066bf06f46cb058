#pragma once
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "content/TSourceList.h"
#include "foundation/TEventLinks.h"

#include <QUuid>

#include <memory>
#include <vector>

class TLiveDataSource;

// Owns the feed factories and the live data sources, stored in "Sources.xml". Announces
// additions (evDataSourceAdded), deletions (evDataSourceDeleted) and show requests
// (evShowDataSource) on its links, on the calling thread. Main thread only.
class TDataSourceManager {
public:
    // Services go to every source the manager makes and to the sources made for it; nullptr (a
    // manager that only reads and writes its file) gives them none.
    explicit TDataSourceManager(const TContentServices* Services);
    ~TDataSourceManager();

    void Init() { }
    // Replaces the list with the sources of "Sources.xml"; a missing file changes nothing.
    void LoadDataSources();
    // Writes "Sources.xml" now, atomically, after a background write in flight; false when it
    // could not be written (the old file stays).
    bool SaveDataSources();
    // Has "Sources.xml" written in the background within a second, without waiting for it.
    void ScheduleSave();
    TListFileSaver& Saver() { return FDataSources.Saver(); }
    static QString FileName();

    // Takes ownership and raises evDataSourceAdded.
    void AddDataSource(TLiveDataSource* Source);
    // Raises evDataSourceDeleted while Source is still valid, then frees it.
    void Delete(TLiveDataSource* Source);
    void ShowDataSource(TLiveDataSource* Source);
    // The source with that GUID, or nullptr.
    TLiveDataSource* ByGUID(const QUuid& GUID) const;

    int Count() const { return FDataSources.Count(); }
    TLiveDataSource* Item(int Index) const { return FDataSources.Item(Index); }
    TDataSourceFactories* Factories() const { return FFactories.get(); }
    TEventLinks* EventLinks() const { return FEventLinks.get(); }
    const TContentServices* Services() const { return FServices; }

private:
    std::unique_ptr<TDataSourceFactories> FFactories;
    std::unique_ptr<TEventLinks> FEventLinks;
    TSourceList<TLiveDataSource> FDataSources;
    const TContentServices* FServices;
};
