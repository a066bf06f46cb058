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

QCollatorSortKey TKeyComparer::SortKey(const QString& Key) const { return FCollator.sortKey(Key); }
