#pragma once
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One entry of a THashTable: the name it was added under and what the caller keeps with it.
struct THashBucket {
    QString Value;
    void* Data = nullptr;
    int Tag = 0;
    int Length = 0;
};

// The entries of one slot, in the order they were added. The shortest and longest names seen let a
// lookup reject a length at once.
struct THashBuckets {
    std::vector<std::unique_ptr<THashBucket>> Items;
    int MinLength = 0;
    int MaxLength = 0;
};

// A string-keyed hash table (DJB hash through a 256-entry character map). It never owns what Data
// points to; OnDelete is called before an entry goes. Not thread-safe for writing; concurrent
// lookups on a table nobody changes are safe.
class THashTable {
public:
    using TDeleteEvent = std::function<void(THashBucket&)>;

    // A table of max(TableSize, 10) empty slots, not case-sensitive.
    explicit THashTable(int TableSize);
    ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    bool CaseSensitive() const { return FCaseSensitive; }
    // Rebuilds the character map; set it before adding entries (existing entries are not rehashed).
    void SetCaseSensitive(bool Value);

    // Appends an entry even when an equal name exists; returns the new entry.
    THashBucket* Add(const QString& Name, void* Data = nullptr);
    // The first entry whose name equals Name after the character map, else DefaultBucket().
    THashBucket* Lookup(const QChar* Name, qsizetype Len) const;
    THashBucket* Lookup(QStringView Name) const { return Lookup(Name.data(), Name.size()); }
    // Removes the first entry of that name (OnDelete first); false when there is none.
    bool Delete(QStringView Name);
    // Removes that entry (OnDelete first); an entry not in this table (or DefaultBucket) is ignored.
    void DeleteBucket(THashBucket* E);
    // Moves Data and Tag of the entry named Old to a new entry named New; false when Old is absent.
    bool Rename(QStringView Old, const QString& New);
    // Removes every entry, calling OnDelete for each.
    void Clear();
    // Empties this table and adds a copy of every entry of Other (names, Data, Tag) in slot order.
    void Assign(const THashTable& Other);

    // The entry failed lookups return; its Data is nullptr unless a caller changed it.
    THashBucket* DefaultBucket() const { return &FDefaultBucket; }
    int TableSize() const { return int(FSlots.size()); }
    // Entries held now.
    int BucketCount() const { return FBucketCount; }
    // Adds that landed in a slot already in use.
    int Collisions() const { return FCollisions; }
    void SetOnDelete(TDeleteEvent Event) { FOnDelete = std::move(Event); }

    // The slot-independent hash of a name: 5381, then hash * 33 + map(character), 32-bit unsigned.
    uint32_t Hash(const QChar* Name, qsizetype Len) const;

private:
    bool Equal(const THashBucket& B, const QChar* Name, qsizetype Len) const;
    void RemoveAt(THashBuckets& Slot, size_t Index);

    std::vector<std::unique_ptr<THashBuckets>> FSlots;
    char16_t FMap[256];
    bool FCaseSensitive = false;
    int FBucketCount = 0;
    int FCollisions = 0;
    mutable THashBucket FDefaultBucket;
    TDeleteEvent FOnDelete;
};
