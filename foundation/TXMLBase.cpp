#include "foundation/TXMLBase.h"

#include "foundation/AtomicFile.h"
#include "foundation/TXMLValue.h"

#include <algorithm>
#include <utility>

namespace {

// Texts longer than this are not worth a lookup: they rarely repeat.
constexpr qsizetype MaxInternedName = 32;
constexpr qsizetype MaxInternedValue = 8;
constexpr qsizetype MaxInternedBlanks = 64;
// Keeps a document of random names from turning the table into long chains.
constexpr int MaxInterned = 4096;

bool IsXmlSpace(QChar C)
{
    const char16_t U = C.unicode();
    return U == u' ' || U == u'\t' || U == u'\n' || U == u'\r';
}

// Appends the elements of E's subtree to Out, E first.
void CollectSubtree(TXMLElement* E, std::vector<TXMLElement*>& Out)
{
    size_t I = Out.size();
    Out.push_back(E);
    for (; I < Out.size(); ++I)
        for (int C = 0; C < Out[I]->ChildCount(); ++C)
            Out.push_back(Out[I]->Child(C));
}

// The element after E in a pre-order walk below Top that skips E's children; nullptr at the end.
TXMLElement* NextSkippingChildren(TXMLElement* E, const TXMLElement* Top)
{
    while (E != Top) {
        TXMLElement* P = E->Parent();
        if (E->Index() + 1 < P->ChildCount())
            return P->Child(E->Index() + 1);
        E = P;
    }
    return nullptr;
}

} // namespace

TXMLBase::TXMLBase() = default;

TXMLBase::~TXMLBase() = default;

TXMLElement* TXMLBase::NewElement(const QString& Name, bool CDATA)
{
    FElements.EnsureRoom();
    TXMLElement* E = CDATA ? FElements.New<TCDATAElement>(this, FCurrent)
                           : FElements.New<TXMLElement>(this, FCurrent, Name);
    if (!FRoot)
        FRoot = E;
    return E;
}

void TXMLBase::CreateElement(const QString& Name, const QString& Value)
{
    CreateAndReturnElement(Name, Value);
}

TXMLElement* TXMLBase::CreateAndReturnElement(const QString& Name, const QString& Value)
{
    TXMLElement* E = NewElement(Name);
    E->Text().SetValue(Value);
    FCurrent = E;
    ++FElementsOpen;
    return E;
}

void TXMLBase::CloseElement()
{
    if (FElementsOpen <= 0)
        return;
    TXMLElement* Closed = FCurrent;
    FCurrent = FCurrent ? FCurrent->Parent() : nullptr;
    --FElementsOpen;
    if (Closed)
        ElementClosed(Closed);
}

void TXMLBase::WriteElement(const QString& Name, const QString& Value)
{
    NewElement(Name)->Text().SetValue(StoredValue(Value));
}

void TXMLBase::WriteElement(const QString& Name, qint32 Value)
{
    TXMLElement* E = NewElement(Name);
    E->Text().SetValue(TXMLValue::FormatInteger(Value));
    E->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, qint64 Value)
{
    TXMLElement* E = NewElement(Name);
    E->Text().SetValue(TXMLValue::FormatInteger(Value));
    E->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, quint32 Value)
{
    WriteElement(Name, qint64(Value));
}

void TXMLBase::WriteElement(const QString& Name, quint16 Value)
{
    WriteElement(Name, qint64(Value));
}

void TXMLBase::WriteElement(const QString& Name, double Value)
{
    TXMLElement* E = NewElement(Name);
    E->Text().SetValue(TXMLValue::FormatExtended(Value));
    E->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, bool Value)
{
    TXMLElement* E = NewElement(Name);
    E->Text().SetValue(TXMLValue::FormatBool(Value));
    E->SetElementType(etBoolean);
}

void TXMLBase::WriteElement(const QString& Name, const QUuid& Value)
{
    NewElement(Name)->Text().SetValue(TXMLValue::FormatGUID(Value));
}

void TXMLBase::WriteElementHex(const QString& Name, quint64 Value, int Digits)
{
    NewElement(Name)->Text().SetValue(TXMLValue::FormatHex(Value, Digits));
}

void TXMLBase::AppendAttribute(const QString& Name, QString Value)
{
    if (!FCurrent)
        return;
    if (FCurrent == FSealed)
        throw TXMLStreamError("An attribute was added after its element's start tag was written");
    TXMLAttributes& A = FCurrent->EnsureAttributes();
    // Written elements mostly carry a few attributes: room for them at once, not in three steps.
    if (A.Count() == 0)
        A.Reserve(4);
    A.Add(Name, std::move(Value));
}

void TXMLBase::AddAttrib(const QString& Name, const QString& Value)
{
    if (FCurrent)
        AppendAttribute(Name, StoredValue(Value));
}

void TXMLBase::AddAttrib(const QString& Name, bool Value)
{
    AppendAttribute(Name, TXMLValue::FormatBool(Value));
}

void TXMLBase::AddAttrib(const QString& Name, qint32 Value)
{
    AddAttrib(Name, qint64(Value));
}

void TXMLBase::AddAttrib(const QString& Name, quint32 Value)
{
    AddAttrib(Name, qint64(Value));
}

void TXMLBase::AddAttrib(const QString& Name, qint64 Value)
{
    AppendAttribute(Name, TXMLValue::FormatInteger(Value));
}

void TXMLBase::AddAttrib(const QString& Name, double Value)
{
    if (FCurrent)
        AppendAttribute(Name, TXMLValue::FormatExtended(Value));
}

void TXMLBase::DeleteElement(TXMLElement* E)
{
    if (!E || E == FRoot || E->Owner() != this)
        return;
    CollectSubtree(E, FGone);
    TXMLElement* Parent = E->Parent();
    if (Parent)
        Parent->RemoveChildren(E->Index(), 1);
    ForgetGone(Parent ? Parent : FRoot);
}

void TXMLBase::DeleteChildren(TXMLElement* Parent, int Count)
{
    Count = std::min(Count, Parent->ChildCount());
    if (Count <= 0)
        return;
    for (int I = 0; I < Count; ++I)
        CollectSubtree(Parent->Child(I), FGone);
    Parent->RemoveChildren(0, Count);
    ForgetGone(Parent);
}

void TXMLBase::ForgetGone(TXMLElement* Target)
{
    std::sort(FGone.begin(), FGone.end());
    const auto Inside = [&](TXMLElement* X) { return std::binary_search(FGone.begin(), FGone.end(), X); };
    // Nothing may keep pointing into the freed subtree: not the cursor, not a bookmark.
    if (Inside(FCurrent))
        FCurrent = Target;
    for (TXMLElement*& B : FBookMarks)
        if (Inside(B))
            B = Target;
    FElements.Remove(FGone);
    FGone.clear();
}

void TXMLBase::Clear()
{
    FElements.Clear();
    FSealed = nullptr;
    FRoot = nullptr;
    FCurrent = nullptr;
    // A bookmark must never outlive the element it points at.
    FBookMarks.clear();
    FDocType = TDocType();
    FElementsOpen = 0;
    FEOF = false;
    FLoadProblem.clear();
    FEmptyText.SetValue(QString());
    FEmptyAttribute.SetValue(QString());
}

bool TXMLBase::SetRoot()
{
    FCurrent = FRoot;
    return FRoot != nullptr;
}

bool TXMLBase::MoveTo(const QString& Name, bool Recursive)
{
    if (!FCurrent || !FCurrent->HasChildren())
        return false;
    // Iterative pre-order walk: deep documents must not exhaust the stack.
    TXMLElement* E = FCurrent->Child(0);
    while (E) {
        if (E->Name() == Name) {
            FCurrent = E;
            return true;
        }
        E = Recursive && E->HasChildren() ? E->Child(0) : NextSkippingChildren(E, FCurrent);
    }
    return false;
}

bool TXMLBase::Next(const QString& Name)
{
    if (!FCurrent)
        return false;
    if (FCurrent->Name() == Name) {
        TXMLElement* P = FCurrent->Parent();
        if (!P)
            return false;
        for (int I = FCurrent->Index() + 1; I < P->ChildCount(); ++I)
            if (P->Child(I)->Name() == Name) {
                FCurrent = P->Child(I);
                return true;
            }
        return false;
    }
    if (TXMLElement* C = FCurrent->FindChild(Name)) {
        FCurrent = C;
        return true;
    }
    return false;
}

bool TXMLBase::ElementExists(const QString& Name) const
{
    return FCurrent && FCurrent->FindChild(Name);
}

TXMLText& TXMLBase::TextByName(const QString& Name)
{
    if (TXMLElement* C = FCurrent ? FCurrent->FindChild(Name) : nullptr)
        return C->Text();
    // A caller that wrote into the placeholder must not change the next caller's default.
    if (!FEmptyText.IsEmpty())
        FEmptyText.SetValue(QString());
    return FEmptyText;
}

TXMLAttribute& TXMLBase::GetAttrib(const QString& Name)
{
    if (FCurrent && FCurrent->Attributes())
        if (TXMLAttribute* A = FCurrent->Attributes()->Find(Name))
            return *A;
    if (!FEmptyAttribute.Value().isEmpty())
        FEmptyAttribute.SetValue(QString());
    return FEmptyAttribute;
}

bool TXMLBase::AttribExists(const QString& Name)
{
    return FCurrent && FCurrent->Attributes() && FCurrent->Attributes()->Find(Name);
}

TXMLText& TXMLBase::GetText()
{
    if (FCurrent)
        return FCurrent->Text();
    if (!FEmptyText.IsEmpty())
        FEmptyText.SetValue(QString());
    return FEmptyText;
}

void TXMLBase::PushBookMark()
{
    FBookMarks.push_back(FCurrent);
}

void TXMLBase::PopBookMark()
{
    if (FBookMarks.empty())
        return;
    FCurrent = FBookMarks.back();
    FBookMarks.pop_back();
}

bool TXMLBase::Up(int Levels)
{
    bool Moved = false;
    for (; Levels > 0 && FCurrent && FCurrent->Parent(); --Levels) {
        FCurrent = FCurrent->Parent();
        Moved = true;
    }
    return Moved;
}

void TXMLBase::SetCurrentElement(TXMLElement* E)
{
    if (!E) {
        FCurrent = FRoot;
        return;
    }
    FCurrent = E;
    if (!FRoot)
        FRoot = E;
}

QString TXMLBase::LastError()
{
    return std::exchange(FLastError, QString());
}

QString TXMLBase::Intern(QStringView S)
{
    // A file repeats a few names and values over and over: a small cache of the last text seen per
    // hash slot answers most lookups without the set.
    size_t H = size_t(S.size());
    for (const QChar C : S)
        H = H * 31 + C.unicode();
    QString& Cached = FInternCache[H % std::size(FInternCache)];
    if (!Cached.isNull() && Cached.size() == S.size() && std::equal(S.begin(), S.end(), Cached.constData()))
        return Cached;
    const auto It = FInterned.find(S);
    if (It != FInterned.end())
        return Cached = *It;
    if (FInterned.size() >= MaxInterned)
        return S.toString();
    return Cached = *FInterned.insert(S.toString()).first;
}

TXMLElement* TXMLBase::OpenParsedElement(QStringView Tag)
{
    qsizetype B = 0;
    while (B < Tag.size() && Tag[B].unicode() <= 32)
        ++B;
    Tag = Tag.mid(B);
    // The name ends at the first space only: a tab or line break right after it joins the name.
    const qsizetype Space = Tag.indexOf(u' ');
    const QStringView Name = Space < 0 ? Tag : Tag.left(Space);
    if (Name.isEmpty())
        return nullptr;
    if (FEOF)
        NoteLoadProblem(QStringLiteral("more follows the end of the document"));
    TXMLElement* E = NewElement(Name.size() <= MaxInternedName ? Intern(Name) : Name.toString());
    E->FUnfinished = true;
    FCurrent = E;
    if (Space >= 0)
        ParseAttributes(E, Tag.mid(Space + 1));
    ++FElementsOpen;
    return E;
}

void TXMLBase::ParseAttributes(TXMLElement* E, QStringView Text)
{
    Text = TXMLValue::TrimControl(Text);
    // Plain loops over the characters: the runs are short, a library search call per quote costs
    // more than the search.
    const char16_t* P = Text.utf16();
    const char16_t* const End = P + Text.size();
    // Most tags hold a handful of attributes: room for exactly those, without regrowing.
    E->EnsureAttributes().Reserve(int(std::count(P, End, u'"') / 2));
    for (;;) {
        const char16_t* const Q1 = std::find(P, End, u'"');
        const char16_t* const Q2 = Q1 == End ? End : std::find(Q1 + 1, End, u'"');
        // (Q2 - P + 1) is the 1-based position of the second double quote.
        if (Q2 == End || Q2 - P + 1 <= 3)
            return;
        const char16_t* const Pair = P;
        const char16_t* const PairEnd = Q2 + 1;
        P = PairEnd;
        const char16_t* const Eq = std::find(Pair, PairEnd, u'=');
        if (Eq == PairEnd)
            continue;
        const QStringView Name = TXMLValue::TrimControl(QStringView(Pair, Eq));
        if (Name.isEmpty())
            continue;
        QStringView Value;
        const char16_t* const V1 = std::find(Eq + 1, PairEnd, u'"');
        if (V1 != PairEnd)
            Value = QStringView(V1 + 1, std::find(V1 + 1, PairEnd, u'"'));
        const bool Plain = Value.size() <= MaxInternedValue && !Value.contains(u'&');
        E->EnsureAttributes().Add(Name.size() <= MaxInternedName ? Intern(Name) : Name.toString(),
            Plain ? Intern(Value) : DecodeValue(Value));
    }
}

bool TXMLBase::CloseParsedElement()
{
    if (!FCurrent) {
        NoteLoadProblem(QStringLiteral("it starts with an end tag"));
        return false;
    }
    if (FElementsOpen <= 0)
        NoteLoadProblem(QStringLiteral("an end tag follows the end of the document"));
    FCurrent->FUnfinished = false;
    // The line breaks between a container's children are the same in every container: share them.
    TXMLText& T = FCurrent->Text();
    if (T.Value().size() <= MaxInternedBlanks && !T.IsEmpty() && TXMLValue::TrimControl(T.Value()).isEmpty())
        T.SetValue(Intern(T.Value()));
    FCurrent = FCurrent->Parent() ? FCurrent->Parent() : FRoot;
    if (FElementsOpen > 0 && --FElementsOpen == 0)
        FEOF = true;
    return true;
}

bool TXMLBase::HandleTag(QStringView Tag)
{
    if (Tag.isEmpty())
        return true;
    qsizetype F = 0, L = Tag.size() - 1;
    while (F <= L && IsXmlSpace(Tag[F]))
        ++F;
    while (L >= F && IsXmlSpace(Tag[L]))
        --L;
    if (F > L) // only whitespace: an element without a name, which opens nothing
        return true;
    if (Tag[F] == u'/')
        return CloseParsedElement();
    if (Tag[L] == u'/') {
        // An empty-element tag; closed only when it really opened an element.
        if (OpenParsedElement(Tag.left(Tag.lastIndexOf(u'/'))))
            CloseParsedElement();
        return true;
    }
    if (Tag[L] == u'?')
        return true;
    OpenParsedElement(Tag);
    return true;
}

void TXMLBase::AppendText(QStringView Run)
{
    if ((!FCurrent || FEOF) && !TXMLValue::TrimControl(Run).isEmpty())
        NoteLoadProblem(FCurrent ? QStringLiteral("text follows the end of the document")
                                 : QStringLiteral("text comes before the document"));
    if (!FCurrent || Run.isEmpty())
        return;
    TXMLText& T = FCurrent->Text();
    if (T.IsEmpty())
        T.SetValue(Run.size() <= MaxInternedValue && !Run.contains(u'&') ? Intern(Run) : DecodeValue(Run));
    else
        T.Add(DecodeValue(Run));
}

bool TXMLBase::SaveAtomically(const QString& FileName, const std::function<bool(QIODevice&)>& Write)
{
    FLastError.clear();
    QString Error;
    const bool Saved = ReplaceFile(
        FileName,
        [&](QIODevice& File) {
            if (Write(File))
                return QString();
            return FLastError.isEmpty() ? QStringLiteral("The document could not be written") : FLastError;
        },
        Error, FOwnerOnly);
    if (!Saved)
        SetLastError(Error);
    return Saved;
}

void TXMLBase::NoteLoadProblem(const QString& Problem)
{
    if (FLoadProblem.isEmpty())
        FLoadProblem = Problem;
}

QString TXMLBase::LoadProblem() const
{
    if (!FLoadProblem.isEmpty())
        return FLoadProblem;
    if (const QString Pending = PendingInputProblem(); !Pending.isEmpty())
        return Pending;
    if (FElementsOpen > 0)
        return QStringLiteral("the file ends before the document is complete");
    return QString();
}

QString TXMLBase::ShownName(const QString& Name)
{
    QString Shown = Name.left(40);
    for (QChar& C : Shown)
        if (!C.isPrint())
            C = u'?';
    return Shown;
}

QString TXMLBase::DocumentProblem(const QString& RootName) const
{
    if (!FRoot)
        return QStringLiteral("it holds no XML document");
    if (FRoot->Name() != RootName) {
        return QStringLiteral("its document is \"%1\", not \"%2\"").arg(ShownName(FRoot->Name()), RootName);
    }
    if (const QString Problem = LoadProblem(); !Problem.isEmpty())
        return Problem;
    if (!TXMLValue::TrimControl(FRoot->Text().Value()).isEmpty())
        return QStringLiteral("its document holds text the program cannot read");
    return QString();
}
