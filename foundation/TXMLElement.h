#pragma once
#include "TXMLAttribute.h"
#include "TXMLNamedObject.h"
#include "TXMLText.h"

#include <memory>
#include <vector>

class TXMLBase;
class TXMLUnicode;

// The attributes of one element, in document order; duplicate names are kept. They are stored in
// place, so a pointer or reference to one stays valid until its element gains another attribute.
class TXMLAttributes {
public:
    // Appends an attribute and returns it; never replaces one of the same name.
    TXMLAttribute* Add(const QString& Name, const QString& Value);
    // The first attribute named exactly Name (case-sensitive), or nullptr.
    TXMLAttribute* Find(QStringView Name);
    int Count() const { return int(FItems.size()); }
    void Reserve(int Count) { FItems.reserve(size_t(Count)); }
    const TXMLAttribute* Item(int Index) const { return &FItems[size_t(Index)]; }
    TXMLAttribute* Item(int Index) { return &FItems[size_t(Index)]; }

private:
    std::vector<TXMLAttribute> FItems;
};

// One element of a document. The document owns and frees every element; an element only points at
// its parent and children.
class TXMLElement : public TXMLNamedObject {
public:
    // Appends the new element to Parent's children when Parent is given.
    TXMLElement(TXMLBase* Owner, TXMLElement* Parent, const QString& Name);
    virtual ~TXMLElement();
    TXMLElement(const TXMLElement&) = delete;
    TXMLElement& operator=(const TXMLElement&) = delete;

    TXMLElement* Parent() const { return FParent; }
    // nullptr until the first attribute is added.
    const TXMLAttributes* Attributes() const { return FAttributes.Count() ? &FAttributes : nullptr; }
    TXMLAttributes* Attributes() { return FAttributes.Count() ? &FAttributes : nullptr; }
    TXMLAttributes& EnsureAttributes() { return FAttributes; }
    int ChildCount() const { return FChildren ? int(FChildren->size()) : 0; }
    bool HasChildren() const { return ChildCount() > 0; }
    TXMLElement* Child(int Index) const { return (*FChildren)[size_t(Index)]; }
    TXMLText& Text() { return FText; }
    const TXMLText& Text() const { return FText; }
    TXMLBase* Owner() const { return FOwner; }
    // Position in the parent's children; -1 while unattached.
    int Index() const { return FIndex; }
    // The first direct child named exactly Name, or nullptr.
    TXMLElement* FindChild(QStringView Name) const;

    // Serialisation: writes the escaped text when not empty and reports whether it wrote.
    virtual bool EmitText(TXMLUnicode& Writer) const;
    // Serialisation: when the text is not empty writes ">" text "</" name ">" and reports true.
    virtual bool EmitTextAndClose(TXMLUnicode& Writer) const;
    virtual bool IsCDATA() const { return false; }

private:
    friend class TXMLBase;
    void RemoveChild(TXMLElement* Child);

    TXMLElement* FParent;
    TXMLAttributes FAttributes;
    std::unique_ptr<std::vector<TXMLElement*>> FChildren;
    TXMLText FText;
    TXMLBase* FOwner;
    int FIndex = -1;
};

// An element named "#CDATA" whose text is written as a CDATA section, unescaped.
class TCDATAElement : public TXMLElement {
public:
    TCDATAElement(TXMLBase* Owner, TXMLElement* Parent);
    bool EmitText(TXMLUnicode& Writer) const override;
    bool EmitTextAndClose(TXMLUnicode& Writer) const override;
    bool IsCDATA() const override { return true; }
};

// Every element a document created, in creation order; frees them all on Clear and destruction.
class TElementList {
public:
    TElementList() = default;
    ~TElementList() { Clear(); }
    TElementList(const TElementList&) = delete;
    TElementList& operator=(const TElementList&) = delete;

    // Makes room for one more element, growing by 500 while the capacity is at most 1000, else by
    // half; after it Add cannot fail.
    void EnsureRoom();
    void Add(TXMLElement* E) { FItems.push_back(E); }
    // Frees and forgets the given elements (any order).
    void Remove(std::vector<TXMLElement*> Elements);
    void Clear();
    int Count() const { return int(FItems.size()); }
    void Reserve(int Count) { FItems.reserve(size_t(Count)); }
    int Capacity() const { return int(FItems.capacity()); }

private:
    std::vector<TXMLElement*> FItems;
};
