#pragma once
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

// Root of every engine interface: an object counts its references and frees itself when the
// last one goes. Not copyable; always held through gvPtr.
class IgvUnknown {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    virtual ~IgvUnknown() = default;
};

// Smart pointer over an IgvUnknown-derived interface: adds a reference on copy, releases it on
// destruction. Out-parameters of the engine are `gvPtr<T>&`; an empty gvPtr means "none".
template <class T> class gvPtr {
public:
    gvPtr() = default;
    gvPtr(std::nullptr_t) { }
    gvPtr(T* Object)
        : FPtr(Object)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    gvPtr(const gvPtr& Other)
        : gvPtr(Other.FPtr)
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    gvPtr(const gvPtr<U>& Other)
        : gvPtr(Other.get())
    {
    }
    gvPtr(gvPtr&& Other) noexcept
        : FPtr(std::exchange(Other.FPtr, nullptr))
    {
    }
    ~gvPtr()
    {
        if (FPtr)
            FPtr->Release();
    }
    gvPtr& operator=(gvPtr Other) noexcept
    {
        std::swap(FPtr, Other.FPtr);
        return *this;
    }

    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    void reset() { *this = gvPtr(); }

    friend bool operator==(const gvPtr& A, const gvPtr& B) { return A.FPtr == B.FPtr; }

private:
    T* FPtr = nullptr;
};

// Implements the reference count once for an object that offers one or more interfaces:
// `class TEngineSink : public TgvObject<IgvEventSink>`. Create it with new and hand it to a gvPtr.
template <class... Interfaces> class TgvObject : public Interfaces... {
public:
    TgvObject() = default;
    TgvObject(const TgvObject&) = delete;
    TgvObject& operator=(const TgvObject&) = delete;

    void AddRef() override { FRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    ~TgvObject() override = default;

private:
    std::atomic<int> FRefCount { 0 };
};
