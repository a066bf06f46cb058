#pragma once
#include "content/DataSourceInterfaces.h"

#include <vector>

// The six feed factories in registration order: Brisquel, Mass Relevance, Twitter, Arktan,
// Never.No, Wayin. The one visible list of every feed the program knows.
std::vector<TInterfacePtr<IDataSourceFactory>> CreateFeedFactories();
