#include "foundation/THashTable.h"

#include <algorithm>
#include <cstring>

THashTable::THashTable(int TableSize)
    : FSlots(size_t(std::max(TableSize, 10)))
{
    SetCaseSensitive(false);
}

THashTable::~THashTable() = default;

void THashTable::SetCaseSensitive(bool Value)
{
    FCaseSensitive = Value;
    for (int C = 0; C < 256; ++C)
        FMap[C] = char16_t(C);
    if (!Value)
        for (int C = 'a'; C <= 'z'; ++C)
            FMap[C] = char16_t(C - 'a' + 'A');
}

uint32_t THashTable::Hash(const QChar* Name, qsizetype Len) const
{
    uint32_t H = 5381;
    for (qsizetype I = 0; I < Len; ++I) {
        const char16_t C = Name[I].unicode();
        H = H * 33 + (C < 256 ? FMap[C] : C);
    }
    return H;
}

bool THashTable::Equal(const THashBucket& B, const QChar* Name, qsizetype Len) const
{
    if (B.Length != Len)
        return false;
    const QChar* V = B.Value.constData();
    if (FCaseSensitive)
        return std::memcmp(V, Name, size_t(Len) * sizeof(QChar)) == 0;
    for (qsizetype I = 0; I < Len; ++I) {
        const char16_t A = V[I].unicode(), C = Name[I].unicode();
        if (A != C && (A >= 256 || C >= 256 || FMap[A] != FMap[C]))
            return false;
    }
    return true;
}

THashBucket* THashTable::Add(const QString& Name, void* Data)
{
    auto& Slot = FSlots[Hash(Name.constData(), Name.size()) % FSlots.size()];
    const int Len = int(Name.size());
    if (!Slot) {
        Slot = std::make_unique<THashBuckets>();
        Slot->MinLength = Slot->MaxLength = Len;
    } else {
        ++FCollisions;
        Slot->MinLength = std::min(Slot->MinLength, Len);
        Slot->MaxLength = std::max(Slot->MaxLength, Len);
    }
    auto B = std::make_unique<THashBucket>();
    B->Value = Name;
    B->Data = Data;
    B->Length = Len;
    Slot->Items.push_back(std::move(B));
    ++FBucketCount;
    return Slot->Items.back().get();
}

THashBucket* THashTable::Lookup(const QChar* Name, qsizetype Len) const
{
    const auto& Slot = FSlots[Hash(Name, Len) % FSlots.size()];
    if (Slot && Len >= Slot->MinLength && Len <= Slot->MaxLength)
        for (const auto& B : Slot->Items)
            if (Equal(*B, Name, Len))
                return B.get();
    return &FDefaultBucket;
}

void THashTable::RemoveAt(THashBuckets& Slot, size_t Index)
{
    if (FOnDelete)
        FOnDelete(*Slot.Items[Index]);
    Slot.Items.erase(Slot.Items.begin() + qsizetype(Index));
    --FBucketCount;
}

bool THashTable::Delete(QStringView Name)
{
    THashBucket* B = Lookup(Name);
    if (B == &FDefaultBucket)
        return false;
    DeleteBucket(B);
    return true;
}

void THashTable::DeleteBucket(THashBucket* E)
{
    if (!E || E == &FDefaultBucket)
        return;
    auto& Slot = FSlots[Hash(E->Value.constData(), E->Value.size()) % FSlots.size()];
    if (!Slot)
        return;
    for (size_t I = 0; I < Slot->Items.size(); ++I)
        if (Slot->Items[I].get() == E) {
            RemoveAt(*Slot, I);
            return;
        }
}

bool THashTable::Rename(QStringView Old, const QString& New)
{
    THashBucket* B = Lookup(Old);
    if (B == &FDefaultBucket)
        return false;
    void* Data = B->Data;
    const int Tag = B->Tag;
    // The entry moves without OnDelete: its Data lives on under the new name.
    auto& Slot = FSlots[Hash(B->Value.constData(), B->Value.size()) % FSlots.size()];
    for (size_t I = 0; I < Slot->Items.size(); ++I)
        if (Slot->Items[I].get() == B) {
            Slot->Items.erase(Slot->Items.begin() + qsizetype(I));
            --FBucketCount;
            break;
        }
    Add(New, Data)->Tag = Tag;
    return true;
}

void THashTable::Clear()
{
    for (auto& Slot : FSlots) {
        if (Slot && FOnDelete)
            for (auto& B : Slot->Items)
                FOnDelete(*B);
        Slot.reset();
    }
    FBucketCount = 0;
    FCollisions = 0;
}

void THashTable::Assign(const THashTable& Other)
{
    if (&Other == this)
        return;
    Clear();
    for (const auto& Slot : Other.FSlots)
        if (Slot)
            for (const auto& B : Slot->Items)
                Add(B->Value, B->Data)->Tag = B->Tag;
}
