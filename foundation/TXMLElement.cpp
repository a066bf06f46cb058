#include "TXMLElement.h"

#include "TXMLUnicode.h"

#include <algorithm>

TXMLAttribute* TXMLAttributes::Add(const QString& Name, const QString& Value)
{
    FItems.emplace_back(Name, Value);
    return &FItems.back();
}

TXMLAttribute* TXMLAttributes::Find(QStringView Name)
{
    for (TXMLAttribute& A : FItems)
        if (A.Name() == Name)
            return &A;
    return nullptr;
}

TXMLElement::TXMLElement(TXMLBase* Owner, TXMLElement* Parent, const QString& Name)
    : TXMLNamedObject(Name)
    , FParent(Parent)
    , FOwner(Owner)
{
    if (Parent) {
        if (!Parent->FChildren) {
            Parent->FChildren = std::make_unique<std::vector<TXMLElement*>>();
            Parent->FChildren->reserve(4);
        }
        FIndex = int(Parent->FChildren->size());
        Parent->FChildren->push_back(this);
    }
}

TXMLElement::~TXMLElement() = default;

TXMLElement* TXMLElement::FindChild(QStringView Name) const
{
    if (FChildren)
        for (TXMLElement* C : *FChildren)
            if (C->Name() == Name)
                return C;
    return nullptr;
}

void TXMLElement::RemoveChild(TXMLElement* Child)
{
    auto& C = *FChildren;
    C.erase(C.begin() + Child->FIndex);
    for (size_t I = size_t(Child->FIndex); I < C.size(); ++I)
        C[I]->FIndex = int(I);
    Child->FIndex = -1;
    Child->FParent = nullptr;
}

bool TXMLElement::EmitText(TXMLUnicode& Writer) const
{
    if (FText.IsEmpty())
        return false;
    Writer.WriteEscaped(FText.Value());
    return true;
}

bool TXMLElement::EmitTextAndClose(TXMLUnicode& Writer) const
{
    if (FText.IsEmpty())
        return false;
    Writer.WriteString(u">");
    Writer.WriteEscaped(FText.Value());
    Writer.WriteString(u"</");
    Writer.WriteString(Name());
    Writer.WriteString(u">");
    return true;
}

TCDATAElement::TCDATAElement(TXMLBase* Owner, TXMLElement* Parent)
    : TXMLElement(Owner, Parent, QStringLiteral("#CDATA"))
{
}

bool TCDATAElement::EmitText(TXMLUnicode& Writer) const
{
    Writer.WriteString(u"<![CDATA[");
    Writer.WriteString(Text().Value());
    Writer.WriteString(u"]]>");
    return true;
}

bool TCDATAElement::EmitTextAndClose(TXMLUnicode& Writer) const
{
    return EmitText(Writer);
}

void TElementList::EnsureRoom()
{
    if (FItems.size() == FItems.capacity()) {
        const size_t Cap = FItems.capacity();
        FItems.reserve(Cap <= 1000 ? Cap + 500 : Cap + Cap / 2);
    }
}

void TElementList::Remove(std::vector<TXMLElement*> Elements)
{
    std::sort(Elements.begin(), Elements.end());
    std::erase_if(
        FItems, [&](TXMLElement* E) { return std::binary_search(Elements.begin(), Elements.end(), E); });
    for (TXMLElement* E : Elements)
        delete E;
}

void TElementList::Clear()
{
    for (TXMLElement* E : FItems)
        delete E;
    FItems.clear();
}
