#pragma once

// Registers the six built-in feeds, in this order: Brisquel, Mass Relevance, Twitter, Arktan,
// Never.No, Wayin. They come before the feeds of every other library. Call at start-up, before
// the data source manager is made; calling again changes nothing.
void RegisterBuiltInFeeds();
