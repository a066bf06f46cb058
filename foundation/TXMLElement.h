#pragma once
#include "foundation/TXMLAttribute.h"
#include "foundation/TXMLNamedObject.h"
#include "foundation/TXMLText.h"

#include <memory_resource>
#include <vector>

class TXMLBase;
class TXMLUnicode;

// The attributes of one element, in document order; duplicate names are kept. They are stored in
// place, so a pointer or reference to one stays valid until its element gains another attribute.
class TXMLAttributes {
public:
    // The list keeps its attributes in Memory (the document's).
    explicit TXMLAttributes(std::pmr::memory_resource* Memory)
        : FItems(Memory)
    {
    }
    // Appends an attribute and returns it; never replaces one of the same name.
    TXMLAttribute* Add(QString Name, QString Value);
    // The first attribute named exactly Name (case-sensitive), or nullptr.
    TXMLAttribute* Find(QStringView Name);
    int Count() const { return int(FItems.size()); }
    void Reserve(int Count) { FItems.reserve(size_t(Count)); }
    const TXMLAttribute* Item(int Index) const { return &FItems[size_t(Index)]; }
    TXMLAttribute* Item(int Index) { return &FItems[size_t(Index)]; }

private:
    std::pmr::vector<TXMLAttribute> FItems;
};

// One element of a document. The document owns and frees every element; an element only points at
// its parent and children. Elements live in their document's element list (TElementList::New).
class TXMLElement : public TXMLNamedObject {
public:
    // Appends the new element to Parent's children when Parent is given; its attribute and child
    // lists take their room from Memory.
    TXMLElement(TXMLBase* Owner, TXMLElement* Parent, QString Name, std::pmr::memory_resource* Memory);
    virtual ~TXMLElement();
    TXMLElement(const TXMLElement&) = delete;
    TXMLElement& operator=(const TXMLElement&) = delete;

    TXMLElement* Parent() const { return FParent; }
    // nullptr until the first attribute is added.
    const TXMLAttributes* Attributes() const { return FAttributes.Count() ? &FAttributes : nullptr; }
    TXMLAttributes* Attributes() { return FAttributes.Count() ? &FAttributes : nullptr; }
    TXMLAttributes& EnsureAttributes() { return FAttributes; }
    int ChildCount() const { return int(FChildren.size()); }
    bool HasChildren() const { return !FChildren.empty(); }
    TXMLElement* Child(int Index) const { return FChildren[size_t(Index)]; }
    TXMLText& Text() { return FText; }
    const TXMLText& Text() const { return FText; }
    TXMLBase* Owner() const { return FOwner; }
    // Position in the parent's children; -1 while unattached.
    int Index() const { return FIndex; }
    // True when the loader read the start of this element but not its end: the input was cut
    // inside it, so its content may be incomplete. Never for elements built by the writers.
    bool Unfinished() const { return FUnfinished; }
    // The first direct child named exactly Name, or nullptr.
    TXMLElement* FindChild(QStringView Name) const;

    // Serialisation: writes the escaped text when not empty and reports whether it wrote.
    virtual bool EmitText(TXMLUnicode& Writer) const;
    // Serialisation of an element without children, after its attributes: "/>" when the text is
    // empty, else ">" text "</" name ">".
    virtual void EmitTextAndClose(TXMLUnicode& Writer) const;
    virtual bool IsCDATA() const { return false; }

private:
    friend class TXMLBase;
    // Detaches Count children from From on; the later ones are renumbered.
    void RemoveChildren(int From, int Count);

    // First, so that it fills the padding at the end of the name object.
    int FIndex = -1;
    bool FUnfinished = false;
    TXMLElement* FParent;
    TXMLAttributes FAttributes;
    std::pmr::vector<TXMLElement*> FChildren;
    TXMLText FText;
    TXMLBase* FOwner;
};

// An element named "#CDATA" whose text is written as a CDATA section, unescaped.
class TCDATAElement : public TXMLElement {
public:
    TCDATAElement(TXMLBase* Owner, TXMLElement* Parent, std::pmr::memory_resource* Memory);
    bool EmitText(TXMLUnicode& Writer) const override;
    void EmitTextAndClose(TXMLUnicode& Writer) const override;
    bool IsCDATA() const override { return true; }
};

// Every element a document created, in creation order; frees them all on Clear and destruction.
// The elements and their attribute and child lists are carved in order from blocks that only Clear
// gives back: a document of a million elements costs a few thousand allocations, not millions, and
// frees them at once. A document that frees elements as it goes (TXMLUnicode::StreamToFile)
// switches to pooled memory, which reuses what Remove frees.
class TElementList {
public:
    TElementList() = default;
    ~TElementList() { Clear(); }
    TElementList(const TElementList&) = delete;
    TElementList& operator=(const TElementList&) = delete;

    // Makes room for one more element, growing by 500 while the capacity is at most 1000, else by
    // half; after it New records the element without growing.
    void EnsureRoom();
    // Creates an element of type T (TXMLElement or TCDATAElement) in the list's memory and appends
    // it; call EnsureRoom first.
    template <class T, class... TArgs> T* New(TArgs&&... Args)
    {
        static_assert(sizeof(T) == sizeof(TXMLElement), "Remove gives back the size of TXMLElement");
        T* e = new (FMemory->allocate(sizeof(T), alignof(T))) T(std::forward<TArgs>(Args)..., FMemory);
        FItems.push_back(e);
        return e;
    }
    // Destroys and forgets the given elements, which it sorts; their memory is reused after Clear,
    // or at once when pooled.
    void Remove(std::vector<TXMLElement*>& Elements);
    // Frees every element; the memory becomes block memory again.
    void Clear();
    // Pooled memory from now until Clear; only for an empty list (ignored otherwise).
    void UsePool();
    int Count() const { return int(FItems.size()); }
    void Reserve(int Count) { FItems.reserve(size_t(Count)); }
    int Capacity() const { return int(FItems.capacity()); }

private:
    // Hands out memory in order from blocks of one size; frees all of it at once on Release. The
    // blocks are small enough for the ordinary heap rather than mappings of their own, so a large
    // document fills one dense run of memory (no half-used tail per block, whatever the page size).
    class TBlocks : public std::pmr::memory_resource {
    public:
        TBlocks() = default;
        TBlocks(const TBlocks&) = delete;
        TBlocks& operator=(const TBlocks&) = delete;
        ~TBlocks() override { Release(); }
        void Release();

    private:
        void* do_allocate(size_t Bytes, size_t Align) override;
        void do_deallocate(void*, size_t, size_t) override { }
        bool do_is_equal(const std::pmr::memory_resource& Other) const noexcept override
        {
            return this == &Other;
        }

        std::vector<void*> FAllocated;
        char* FNext = nullptr;
        char* FEnd = nullptr;
    };

    std::vector<TXMLElement*> FItems;
    TBlocks FBlocks;
    std::pmr::unsynchronized_pool_resource FPool;
    std::pmr::memory_resource* FMemory = &FBlocks;
};
