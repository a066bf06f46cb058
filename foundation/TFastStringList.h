#pragma once
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

// Compares strings the way item IDs and field names are compared program-wide: locale-aware,
// letter case ignored.
class TKeyComparer {
public:
    // This thread's comparer.
    static TKeyComparer& Instance();
    // The key that orders Key; equal for keys that differ only in letter case. The empty text has one too.
    QCollatorSortKey SortKey(const QString& Key);

private:
    TKeyComparer();
    QCollator FCollator;
    // The same few field names come again and again: their keys are made once. A slot chosen by
    // the name's hash holds the last key made for it, so the cache stays small whatever comes.
    struct TCachedKey {
        QString Key;
        std::optional<QCollatorSortKey> SortKey;
    };
    TCachedKey FCache[64];
};

// (key, value) pairs kept sorted by key for binary search; keys that differ only in letter case
// are equal, duplicates are allowed and the newest of equal keys comes first. The values are
// never owned.
template <class T> class TFastStringList {
public:
    struct TStrItem {
        QString Key;
        QCollatorSortKey SortKey;
        T* Value;
    };

    int Count() const { return int(FItems.size()); }
    bool Sorted() const { return FSorted; }
    // Room for Count pairs in all, so that adding up to that many never moves the list.
    void Reserve(int Count) { FItems.reserve(size_t(std::max(Count, 0))); }

    // Inserts before any equal key; returns the index. Appends when the list is unsorted.
    int Add(const QString& Key, T* Value)
    {
        TStrItem item { Key, TKeyComparer::Instance().SortKey(Key), Value };
        if (!FSorted) {
            FItems.push_back(std::move(item));
            return Count() - 1;
        }
        const int index = InsertIndex(item.SortKey);
        FItems.insert(FItems.begin() + index, std::move(item));
        return index;
    }
    // Appends and marks the list unsorted.
    int AddUnSorted(const QString& Key, T* Value)
    {
        FItems.push_back(TStrItem { Key, TKeyComparer::Instance().SortKey(Key), Value });
        FSorted = false;
        return Count() - 1;
    }
    // Inserts only when no equal key exists (sorted lists only); the index, or -1.
    int AddNoDupe(const QString& Key, T* Value)
    {
        if (!FSorted || GetObjectIndexByKey(Key) >= 0)
            return -1;
        return Add(Key, Value);
    }
    // The value of a pair with an equal key, or nullptr.
    T* GetValueByKey(const QString& Key)
    {
        const int index = GetObjectIndexByKey(Key);
        return index < 0 ? nullptr : FItems[index].Value;
    }
    // The index of a pair with an equal key, or -1.
    int GetObjectIndexByKey(const QString& Key)
    {
        if (!FSorted)
            Sort();
        const QCollatorSortKey sought = TKeyComparer::Instance().SortKey(Key);
        int low = 0, high = Count() - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const int compare = sought.compare(FItems[middle].SortKey);
            if (compare < 0)
                high = middle - 1;
            else if (compare > 0)
                low = middle + 1;
            else
                return middle;
        }
        return -1;
    }
    // Deletes the pair found by key; its index, or -1.
    int Remove(const QString& Key)
    {
        const int index = GetObjectIndexByKey(Key);
        if (index >= 0)
            Delete(index);
        return index;
    }
    int GetIndexByValue(const T* Value) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[i].Value == Value)
                return i;
        return -1;
    }
    int RemoveByValue(const T* Value)
    {
        const int index = GetIndexByValue(Value);
        if (index >= 0)
            Delete(index);
        return index;
    }
    const QString& GetKeyByIndex(int I) const { return FItems[I].Key; }
    T* GetValueByIndex(int I) const { return FItems[I].Value; }
    void Delete(int I) { FItems.erase(FItems.begin() + I); }
    void Clear()
    {
        FItems.clear();
        FSorted = true;
    }
    void Sort()
    {
        std::stable_sort(FItems.begin(), FItems.end(),
            [](const TStrItem& A, const TStrItem& B) { return A.SortKey.compare(B.SortKey) < 0; });
        FSorted = true;
    }

private:
    int InsertIndex(const QCollatorSortKey& Key) const
    {
        int low = 0, high = Count() - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            if (FItems[middle].SortKey.compare(Key) < 0)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return low;
    }

    std::vector<TStrItem> FItems;
    bool FSorted = true;
};
