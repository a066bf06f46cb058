/*
 * Names hash to a slot in a vector whose size is fixed at construction, and each used slot chains
 * separately allocated entries, so a pointer from Add or Lookup stays valid until that entry is
 * removed. Hash and Equal read the same character map, which puts names that compare equal into
 * the same slot. Absence is signalled by the address of the shared default entry, not by null, and
 * the removing methods test for it.
 */
#include "foundation/THashTable.h"

#include <algorithm>
#include <cstring>

// The maximum is taken before the conversion to size_t, so a negative size cannot become a huge
// one. At least 10 slots also keep the modulo by the slot count valid.
THashTable::THashTable(int TableSize)
    : FSlots(size_t(std::max(TableSize, 10)))
{
    SetCaseSensitive(false);
}

THashTable::~THashTable() = default;

void THashTable::SetCaseSensitive(bool Value)
{
    FCaseSensitive = Value;
    // Starts from the identity map; only a to z are then folded, so accented letters stay distinct
    // even when case is ignored.
    for (int c = 0; c < 256; ++c)
        FMap[c] = char16_t(c);
    if (!Value)
        for (int c = 'a'; c <= 'z'; ++c)
            FMap[c] = char16_t(c - 'a' + 'A');
}

uint32_t THashTable::Hash(const QChar* Name, qsizetype Len) const
{
    uint32_t h = 5381;
    for (qsizetype i = 0; i < Len; ++i) {
        const char16_t c = Name[i].unicode();
        // Unsigned overflow simply wraps. Ignoring case, "a" maps to 65 and gives 5381 * 33 + 65 =
        // 177638, which is slot 8 of 10.
        h = h * 33 + (c < 256 ? FMap[c] : c);
    }
    return h;
}

bool THashTable::Equal(const THashBucket& B, const QChar* Name, qsizetype Len) const
{
    if (B.Length != Len)
        return false;
    const QChar* v = B.Value.constData();
    if (FCaseSensitive)
        return std::memcmp(v, Name, size_t(Len) * sizeof(QChar)) == 0;
    for (qsizetype i = 0; i < Len; ++i) {
        const char16_t a = v[i].unicode(), c = Name[i].unicode();
        // Characters from 256 up must match exactly, and testing that first keeps the map index in
        // range.
        if (a != c && (a >= 256 || c >= 256 || FMap[a] != FMap[c]))
            return false;
    }
    return true;
}

THashBucket* THashTable::Add(const QString& Name, void* Data)
{
    auto& slot = FSlots[Hash(Name.constData(), Name.size()) % FSlots.size()];
    const int len = int(Name.size());
    if (!slot) {
        slot = std::make_unique<THashBuckets>();
        slot->MinLength = slot->MaxLength = len;
    } else {
        ++FCollisions;
        // The length range only widens; removals leave it alone, so it may let a useless search
        // through but never hides an entry.
        slot->MinLength = std::min(slot->MinLength, len);
        slot->MaxLength = std::max(slot->MaxLength, len);
    }
    auto b = std::make_unique<THashBucket>();
    b->Value = Name;
    b->Data = Data;
    b->Length = len;
    slot->Items.push_back(std::move(b));
    ++FBucketCount;
    return slot->Items.back().get();
}

THashBucket* THashTable::Lookup(const QChar* Name, qsizetype Len) const
{
    const auto& slot = FSlots[Hash(Name, Len) % FSlots.size()];
    if (slot && Len >= slot->MinLength && Len <= slot->MaxLength)
        for (const auto& b : slot->Items)
            if (Equal(*b, Name, Len))
                return b.get();
    return &FDefaultBucket;
}

void THashTable::RemoveAt(THashBuckets& Slot, size_t Index)
{
    // The handler runs while the entry is still in its slot; the erase then frees it.
    if (FOnDelete)
        FOnDelete(*Slot.Items[Index]);
    Slot.Items.erase(Slot.Items.begin() + qsizetype(Index));
    --FBucketCount;
}

bool THashTable::Delete(QStringView Name)
{
    THashBucket* b = Lookup(Name);
    if (b == &FDefaultBucket)
        return false;
    DeleteBucket(b);
    return true;
}

void THashTable::DeleteBucket(THashBucket* E)
{
    if (!E || E == &FDefaultBucket)
        return;
    // The slot is recomputed from Value, so E must still be alive and its Value unchanged since
    // Add. Matching by address picks the right one among equal names.
    auto& slot = FSlots[Hash(E->Value.constData(), E->Value.size()) % FSlots.size()];
    if (!slot)
        return;
    for (size_t i = 0; i < slot->Items.size(); ++i)
        if (slot->Items[i].get() == E) {
            RemoveAt(*slot, i);
            return;
        }
}

bool THashTable::Rename(QStringView Old, const QString& New)
{
    THashBucket* b = Lookup(Old);
    if (b == &FDefaultBucket)
        return false;
    // Data and Tag are copied out first because the erase below frees b.
    void* data = b->Data;
    const int tag = b->Tag;
    // The entry moves without OnDelete: its Data lives on under the new name.
    auto& slot = FSlots[Hash(b->Value.constData(), b->Value.size()) % FSlots.size()];
    for (size_t i = 0; i < slot->Items.size(); ++i)
        if (slot->Items[i].get() == b) {
            slot->Items.erase(slot->Items.begin() + qsizetype(i));
            --FBucketCount;
            break;
        }
    // The new entry goes to the end of its chain, so an older entry already named New is still
    // found first.
    Add(New, data)->Tag = tag;
    return true;
}

void THashTable::Clear()
{
    for (auto& slot : FSlots) {
        if (slot && FOnDelete)
            for (auto& b : slot->Items)
                FOnDelete(*b);
        slot.reset();
    }
    FBucketCount = 0;
    FCollisions = 0;
}

void THashTable::Assign(const THashTable& Other)
{
    // Without this test, Clear would destroy the source before it is copied.
    if (&Other == this)
        return;
    Clear();
    // Both tables end up with the same Data pointers. Table size, case setting and delete handler
    // are not taken over.
    for (const auto& slot : Other.FSlots)
        if (slot)
            for (const auto& b : slot->Items)
                Add(b->Value, b->Data)->Tag = b->Tag;
}
