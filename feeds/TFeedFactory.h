#pragma once
#include "content/DataSourceInterfaces.h"

#include <functional>

// The factory of one feed service: its row of the factory table and how to make its plug-in.
class TFeedFactory : public TInterfacedObject<IDataSourceFactory> {
public:
    using TPluginMaker = std::function<TInterfacePtr<IDataSourcePlugin>()>;

    TFeedFactory(
        quint32 UID, QString Name, QString Description, bool SupportsMaxItems, TPluginMaker MakePlugin);

    quint32 GetUID() override { return FUID; }
    QString GetName() override { return FName; }
    QString GetDescription() override { return FDescription; }
    bool CreateDataSource(TInterfacePtr<IDataSourcePlugin>& DataSource) override;
    QString GetLastError() override { return QString(); }
    bool SupportsMaxItems() override { return FSupportsMaxItems; }

private:
    quint32 FUID;
    QString FName;
    QString FDescription;
    bool FSupportsMaxItems;
    TPluginMaker FMakePlugin;
};
