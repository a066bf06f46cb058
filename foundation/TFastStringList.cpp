#include "foundation/TFastStringList.h"

TKeyComparer& TKeyComparer::Instance()
{
    // One collator per thread: a collator is not safe to share between threads.
    thread_local TKeyComparer comparer;
    return comparer;
}

TKeyComparer::TKeyComparer()
    : FCollator(QLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

QCollatorSortKey TKeyComparer::SortKey(const QString& Key)
{
    TCachedKey& cached = FCache[qHash(Key) % std::size(FCache)];
    // The sort key is shared, never changed: a copy costs a reference count, also on another thread.
    if (cached.SortKey && cached.Key == Key)
        return *cached.SortKey;
    cached.Key = Key;
    // Folding first makes keys that differ only in letter case equal under every locale, the C
    // locale included, where the collator itself compares code points.
    cached.SortKey = FCollator.sortKey(Key.toCaseFolded());
    return *cached.SortKey;
}
