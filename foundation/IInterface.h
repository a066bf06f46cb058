#pragma once
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <utility>

// The base of the program's plug-in interfaces: interface query and reference counting in the
// first three slots. Implementations either count (TInterfacedObject: freed with the last
// reference) or do not (TNonRefCountedObject: its creator frees it).
class IInterface {
public:
    static constexpr QUuid IID { 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };
    // 0 and *Obj set (with a reference added) when the object answers IID; otherwise -1 and nullptr.
    virtual int32_t QueryInterface(const QUuid& IID, void** Obj) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

// A counted reference to an interface: adds a reference on copy, releases on destruction.
template <class I> class TInterfacePtr {
public:
    TInterfacePtr() = default;
    TInterfacePtr(I* P)
        : FPtr(P)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    TInterfacePtr(const TInterfacePtr& O)
        : TInterfacePtr(O.FPtr)
    {
    }
    TInterfacePtr(TInterfacePtr&& O) noexcept
        : FPtr(std::exchange(O.FPtr, nullptr))
    {
    }
    ~TInterfacePtr()
    {
        if (FPtr)
            FPtr->Release();
    }
    TInterfacePtr& operator=(TInterfacePtr O) noexcept
    {
        std::swap(FPtr, O.FPtr);
        return *this;
    }
    I* operator->() const { return FPtr; }
    I& operator*() const { return *FPtr; }
    I* get() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    I* FPtr = nullptr;
};

// Implements the interface I with a reference count; the object deletes itself with its last
// reference (it starts at 0, so wrap a new object in a TInterfacePtr at once).
template <class I> class TInterfacedObject : public I {
public:
    virtual ~TInterfacedObject() = default;
    int32_t QueryInterface(const QUuid& IID, void** Obj) override
    {
        if (IID == I::IID || IID == IInterface::IID) {
            *Obj = static_cast<I*>(this);
            AddRef();
            return 0;
        }
        *Obj = nullptr;
        return -1;
    }
    int32_t AddRef() override { return ++FRefCount; }
    int32_t Release() override
    {
        const int32_t n = --FRefCount;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<int32_t> FRefCount { 0 };
};

// Implements the interface I without counting: adding and releasing a reference return -1 and
// never free the object; whoever created it frees it.
template <class I> class TNonRefCountedObject : public I {
public:
    virtual ~TNonRefCountedObject() = default;
    int32_t QueryInterface(const QUuid& IID, void** Obj) override
    {
        if (IID == I::IID || IID == IInterface::IID) {
            *Obj = static_cast<I*>(this);
            return 0;
        }
        *Obj = nullptr;
        return -1;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
};
