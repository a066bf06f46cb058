#include "TFastStringList.h"

TKeyComparer& TKeyComparer::Instance()
{
    // One collator per thread: a collator is not safe to share between threads.
    thread_local TKeyComparer comparer;
    return comparer;
}

TKeyComparer::TKeyComparer() : FCollator(QLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Folding first makes keys that differ only in letter case equal under every locale, the C
// locale included, where the collator itself compares code points.
QCollatorSortKey TKeyComparer::SortKey(const QString& Key) const { return FCollator.sortKey(Key.toCaseFolded()); }
