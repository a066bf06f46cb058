#include "foundation/TXMLElement.h"

#include "foundation/TXMLUnicode.h"

#include <algorithm>

TXMLAttribute* TXMLAttributes::Add(QString Name, QString Value)
{
    FItems.emplace_back(std::move(Name), std::move(Value));
    return &FItems.back();
}

TXMLAttribute* TXMLAttributes::Find(QStringView Name)
{
    for (TXMLAttribute& a : FItems)
        if (a.Name() == Name)
            return &a;
    return nullptr;
}

TXMLElement::TXMLElement(
    TXMLBase* Owner, TXMLElement* Parent, QString Name, std::pmr::memory_resource* Memory)
    : TXMLNamedObject(std::move(Name))
    , FParent(Parent)
    , FAttributes(Memory)
    , FChildren(Memory)
    , FOwner(Owner)
{
    if (Parent) {
        if (Parent->FChildren.empty())
            Parent->FChildren.reserve(4);
        FIndex = int(Parent->FChildren.size());
        Parent->FChildren.push_back(this);
    }
}

TXMLElement::~TXMLElement() = default;

TXMLElement* TXMLElement::FindChild(QStringView Name) const
{
    for (TXMLElement* c : FChildren)
        if (c->Name() == Name)
            return c;
    return nullptr;
}

void TXMLElement::RemoveChildren(int From, int Count)
{
    auto& c = FChildren;
    for (int i = From; i < From + Count; ++i) {
        c[size_t(i)]->FIndex = -1;
        c[size_t(i)]->FParent = nullptr;
    }
    c.erase(c.begin() + From, c.begin() + From + Count);
    for (size_t i = size_t(From); i < c.size(); ++i)
        c[i]->FIndex = int(i);
}

bool TXMLElement::EmitText(TXMLUnicode& Writer) const
{
    if (FText.IsEmpty())
        return false;
    Writer.WriteEscaped(FText.Value());
    return true;
}

void TXMLElement::EmitTextAndClose(TXMLUnicode& Writer) const
{
    Writer.WriteTextAndClose(Name(), FText.Value());
}

TCDATAElement::TCDATAElement(TXMLBase* Owner, TXMLElement* Parent, std::pmr::memory_resource* Memory)
    : TXMLElement(Owner, Parent, QStringLiteral("#CDATA"), Memory)
{
}

bool TCDATAElement::EmitText(TXMLUnicode& Writer) const
{
    Writer.WriteString(u"<![CDATA[");
    Writer.WriteString(Text().Value());
    Writer.WriteString(u"]]>");
    return true;
}

void TCDATAElement::EmitTextAndClose(TXMLUnicode& Writer) const
{
    EmitText(Writer);
}

void TElementList::EnsureRoom()
{
    if (FItems.size() == FItems.capacity()) {
        const size_t cap = FItems.capacity();
        FItems.reserve(cap <= 1000 ? cap + 500 : cap + cap / 2);
    }
}

void TElementList::Remove(std::vector<TXMLElement*>& Elements)
{
    std::sort(Elements.begin(), Elements.end());
    std::erase_if(
        FItems, [&](TXMLElement* E) { return std::binary_search(Elements.begin(), Elements.end(), E); });
    for (TXMLElement* e : Elements) {
        e->~TXMLElement();
        FMemory->deallocate(e, sizeof(TXMLElement), alignof(TXMLElement));
    }
}

namespace {
// Below the heap's threshold for giving an allocation a mapping of its own, with room for its header.
constexpr size_t BlockSize = 64 * 1024 - 64;
} // namespace

void* TElementList::TBlocks::do_allocate(size_t Bytes, size_t Align)
{
    // new gives every allocation the fundamental alignment, the most any element part needs.
    Q_ASSERT(Align <= alignof(std::max_align_t));
    const auto aligned
        = [Align](char* P) { return P + (Align - reinterpret_cast<quintptr>(P) % Align) % Align; };
    if (FNext) {
        char* p = aligned(FNext);
        if (p <= FEnd && Bytes <= size_t(FEnd - p)) {
            FNext = p + Bytes;
            return p;
        }
    }
    // Room in the list first, so that a failing push_back cannot lose an allocation.
    FAllocated.push_back(nullptr);
    // Small documents stay small: the first blocks are 4, 8, 16 and 32 KB.
    const size_t size = std::min(BlockSize, size_t(4096) << std::min<size_t>(FAllocated.size() - 1, 4));
    // A big list (many attributes or children) gets its own allocation and leaves the current
    // block in use; whatever is cut from a block always fits in it.
    if (Bytes > size / 4)
        return FAllocated.back() = ::operator new(Bytes);
    char* block = static_cast<char*>(FAllocated.back() = ::operator new(size));
    FNext = block + Bytes;
    FEnd = block + size;
    return block;
}

void TElementList::TBlocks::Release()
{
    for (void* p : FAllocated)
        ::operator delete(p);
    FAllocated.clear();
    FNext = FEnd = nullptr;
}

void TElementList::Clear()
{
    for (TXMLElement* e : FItems)
        e->~TXMLElement();
    FItems.clear();
    FBlocks.Release();
    FPool.release();
    FMemory = &FBlocks;
}

void TElementList::UsePool()
{
    if (FItems.empty())
        FMemory = &FPool;
}
