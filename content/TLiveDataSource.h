#pragma once
#include "content/TBaseDataSource.h"

class TDataSourceManager;

// A data source filled by a feed plug-in. It holds the plug-in and the factory that made it, and
// forwards refresh, auto-refresh, clearing and persistence to the plug-in.
class TLiveDataSource : public TBaseDataSource {
public:
    // The source takes its services from Manager; nullptr gives it none.
    explicit TLiveDataSource(TDataSourceManager* Manager);
    // Releases the plug-in first, so it never sees a half-destroyed source.
    ~TLiveDataSource() override;

    quint32 FourCC() const { return FFourCC; }
    void SetFourCC(quint32 Value) { FFourCC = Value; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }

    // The feeds' entries: an item enters only when the item gates let it in (a refused
    // one is freed at once).
    void Add(TContentItem* Item) override;
    void AddAtIndex(TContentItem* Item, int Index) override;

    bool SupportsMaxItems() const override;
    void SetAutoRefresh(bool Value) override;
    void ClearAllItems() override;
    void RefreshData() override;
    // Reads the "source" element at the reader's position (GUID, name, description, settings,
    // plug-in settings); the position is restored. Always true.
    bool LoadFromXML(TXMLUnicode& Xml) override;
    // Writes one "source" element at the writer's position.
    void SaveToXML(TXMLUnicode& Xml) override;

    TInterfacePtr<IDataSourcePlugin> Source;
    TInterfacePtr<IDataSourceFactory> Factory;

private:
    // True when the gates let Item in; otherwise frees it.
    bool Admitted(TContentItem* Item);

    quint32 FFourCC = 0;
    QString FDescription;
};
