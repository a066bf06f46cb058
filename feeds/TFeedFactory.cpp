/*
 * Holds the fixed description of a feed and leaves making the plug-in to the stored function.
 */
#include "feeds/TFeedFactory.h"

TFeedFactory::TFeedFactory(
    quint32 UID, QString Name, QString Description, bool SupportsMaxItems, TPluginMaker MakePlugin)
    : FUID(UID)
    , FName(std::move(Name))
    , FDescription(std::move(Description))
    , FSupportsMaxItems(SupportsMaxItems)
    , FMakePlugin(std::move(MakePlugin))
{
}

bool TFeedFactory::CreateDataSource(TInterfacePtr<IDataSourcePlugin>& DataSource)
{
    DataSource = FMakePlugin ? FMakePlugin() : TInterfacePtr<IDataSourcePlugin>();
    // True even when no plug-in was made, so callers must test DataSource itself.
    return true;
}
