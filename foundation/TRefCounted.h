#pragma once
#include <cstdint>

// A plain reference count that owners may read or write; nothing in the program changes it
// on its own.
class TRefCounted {
public:
    virtual ~TRefCounted() = default;
    int32_t RefCount() const { return FRefCount; }
    void SetRefCount(int32_t Value) { FRefCount = Value; }

private:
    int32_t FRefCount = 0;
};
