#pragma once
#include "content/DataSourceInterfaces.h"

#include <QString>

#include <functional>
#include <vector>

// The six feed factories in registration order: Brisquel, Mass Relevance, Twitter, Arktan,
// Never.No, Wayin. The one visible list of every feed the program knows.
// Then the factories of the libraries above the core that added theirs (AddFeedFactories), in the
// order they were added.
std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories();

using TFeedFactoryMaker = std::function<std::vector<TInterfacePtr<IDataSourceFactory>>()>;
// Lets a feed library above the core add its factories to every list CreateFeedFactories makes from
// now on. Call at start-up, before the data source manager is made; a second call with the same
// Name changes nothing. Thread-safe.
void AddFeedFactories(const QString& Name, TFeedFactoryMaker Maker);
