/*
 * A document tree is built, searched and edited around one cursor, FCurrent. The writers and the
 * parser both add elements below it through NewElement; opening an element moves the cursor down
 * and closing it moves the cursor back up. FElementsOpen counts what is open, and when parsing
 * brings it back to zero, FEOF marks the document as finished. The parser mostly notes problems
 * and goes on, so a caller learns from LoadProblem or DocumentProblem after loading whether the
 * tree is complete. Elements live in FElements, and a removal must redirect the cursor and the
 * bookmarks before it frees them.
 */
#include "foundation/TXMLBase.h"

#include "foundation/AtomicFile.h"
#include "foundation/TXMLValue.h"

#include <algorithm>
#include <utility>

namespace {

// Texts longer than this are not worth a lookup: they rarely repeat.
constexpr qsizetype MaxInternedName = 32;
// Applies to attribute values and text runs; longer ones are decoded into strings of their own.
constexpr qsizetype MaxInternedValue = 8;
constexpr qsizetype MaxInternedBlanks = 64;
// Keeps a document of random names from turning the table into long chains.
constexpr int MaxInterned = 4096;

bool IsXmlSpace(QChar C)
{
    const char16_t u = C.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r';
}

// Appends the elements of E's subtree to Out, E first.
void CollectSubtree(TXMLElement* E, std::vector<TXMLElement*>& Out)
{
    // Out is its own work queue: children are appended while i moves on. Starting at the old size
    // leaves subtrees collected earlier alone, and an index survives the reallocation that would
    // break an iterator.
    size_t i = Out.size();
    Out.push_back(E);
    for (; i < Out.size(); ++i)
        for (int c = 0; c < Out[i]->ChildCount(); ++c)
            Out.push_back(Out[i]->Child(c));
}

// The element after E in a pre-order walk below Top that skips E's children; nullptr at the end.
TXMLElement* NextSkippingChildren(TXMLElement* E, const TXMLElement* Top)
{
    // Climbs until an ancestor has a later sibling. E must be Top or lie below it, or the climb
    // would run past the root to a null parent.
    while (E != Top) {
        TXMLElement* p = E->Parent();
        if (E->Index() + 1 < p->ChildCount())
            return p->Child(E->Index() + 1);
        E = p;
    }
    return nullptr;
}

} // namespace

TXMLBase::TXMLBase() = default;

TXMLBase::~TXMLBase() = default;

TXMLElement* TXMLBase::NewElement(const QString& Name, bool CDATA)
{
    FElements.EnsureRoom();
    TXMLElement* e = CDATA ? FElements.New<TCDATAElement>(this, FCurrent)
                           : FElements.New<TXMLElement>(this, FCurrent, Name);
    // The first element becomes the root; later ones never displace it.
    if (!FRoot)
        FRoot = e;
    return e;
}

void TXMLBase::CreateElement(const QString& Name, const QString& Value)
{
    CreateAndReturnElement(Name, Value);
}

TXMLElement* TXMLBase::CreateAndReturnElement(const QString& Name, const QString& Value)
{
    TXMLElement* e = NewElement(Name);
    e->Text().SetValue(Value);
    // The cursor moves into the new element, so what follows nests inside it until the matching
    // CloseElement.
    FCurrent = e;
    ++FElementsOpen;
    return e;
}

void TXMLBase::CloseElement()
{
    // A surplus close is ignored, so the count never goes below zero.
    if (FElementsOpen <= 0)
        return;
    TXMLElement* closed = FCurrent;
    FCurrent = FCurrent ? FCurrent->Parent() : nullptr;
    --FElementsOpen;
    // The hook runs last, when cursor and count already describe the state after the close.
    if (closed)
        ElementClosed(closed);
}

void TXMLBase::WriteElement(const QString& Name, const QString& Value)
{
    // The cursor stays where it was, so a following AddAttrib goes to the enclosing element and
    // not to this one.
    NewElement(Name)->Text().SetValue(StoredValue(Value));
}

void TXMLBase::WriteElement(const QString& Name, qint32 Value)
{
    TXMLElement* e = NewElement(Name);
    // Formatted numbers hold no characters to escape, so they bypass StoredValue.
    e->Text().SetValue(TXMLValue::FormatInteger(Value));
    e->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, qint64 Value)
{
    TXMLElement* e = NewElement(Name);
    e->Text().SetValue(TXMLValue::FormatInteger(Value));
    e->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, quint32 Value)
{
    // Widening first keeps large unsigned values positive: 4294967295 is not written as -1.
    WriteElement(Name, qint64(Value));
}

void TXMLBase::WriteElement(const QString& Name, quint16 Value)
{
    WriteElement(Name, qint64(Value));
}

void TXMLBase::WriteElement(const QString& Name, double Value)
{
    TXMLElement* e = NewElement(Name);
    e->Text().SetValue(TXMLValue::FormatExtended(Value));
    e->SetElementType(etNumber);
}

void TXMLBase::WriteElement(const QString& Name, bool Value)
{
    TXMLElement* e = NewElement(Name);
    e->Text().SetValue(TXMLValue::FormatBool(Value));
    e->SetElementType(etBoolean);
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
    // Without a current element the attribute is dropped silently.
    if (!FCurrent)
        return;
    if (FCurrent == FSealed)
        throw TXMLStreamError("An attribute was added after its element's start tag was written");
    TXMLAttributes& a = FCurrent->EnsureAttributes();
    // Written elements mostly carry a few attributes: room for them at once, not in three steps.
    if (a.Count() == 0)
        a.Reserve(4);
    a.Add(Name, std::move(Value));
}

void TXMLBase::AddAttrib(const QString& Name, const QString& Value)
{
    // Tested here as well, to save the conversion when there is nothing to attach the result to.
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
    // The root can go only through Clear, and an element of another document is left alone.
    if (!E || E == FRoot || E->Owner() != this)
        return;
    // The subtree is listed first, then unlinked from its parent, and only then freed by
    // ForgetGone, which still needs the pointers.
    CollectSubtree(E, FGone);
    TXMLElement* parent = E->Parent();
    if (parent)
        parent->RemoveChildren(E->Index(), 1);
    ForgetGone(parent ? parent : FRoot);
}

void TXMLBase::DeleteChildren(TXMLElement* Parent, int Count)
{
    // Children go from the front. A Count of 5 with 3 children removes 3; zero or less removes
    // nothing. Parent must not be null.
    Count = std::min(Count, Parent->ChildCount());
    if (Count <= 0)
        return;
    for (int i = 0; i < Count; ++i)
        CollectSubtree(Parent->Child(i), FGone);
    Parent->RemoveChildren(0, Count);
    ForgetGone(Parent);
}

void TXMLBase::ForgetGone(TXMLElement* Target)
{
    // The binary search in inside needs sorted pointers; it keeps the test cheap for each
    // bookmark.
    std::sort(FGone.begin(), FGone.end());
    const auto inside = [&](TXMLElement* X) { return std::binary_search(FGone.begin(), FGone.end(), X); };
    // Nothing may keep pointing into the freed subtree: not the cursor, not a bookmark.
    if (inside(FCurrent))
        FCurrent = Target;
    for (TXMLElement*& b : FBookMarks)
        if (inside(b))
            b = Target;
    FElements.Remove(FGone);
    // The list is a member used by every removal, so it must be empty before the next one collects
    // into it.
    FGone.clear();
}

void TXMLBase::Clear()
{
    // This frees the elements, so every pointer to one is reset below. The interned strings and
    // FLastError are kept.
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
    TXMLElement* e = FCurrent->Child(0);
    while (e) {
        if (e->Name() == Name) {
            FCurrent = e;
            return true;
        }
        // Without Recursive only the direct children are visited. With it, children a (holding x)
        // and b are tried in the order a, x, b. The cursor moves only on a match.
        e = Recursive && e->HasChildren() ? e->Child(0) : NextSkippingChildren(e, FCurrent);
    }
    return false;
}

bool TXMLBase::Next(const QString& Name)
{
    if (!FCurrent)
        return false;
    // The current name decides the direction: a different name enters the first such child, the
    // same name goes to the next such sibling. Repeating Next("item") from a list with two items
    // thus visits both, then returns false with the cursor on the second.
    if (FCurrent->Name() == Name) {
        TXMLElement* p = FCurrent->Parent();
        if (!p)
            return false;
        for (int i = FCurrent->Index() + 1; i < p->ChildCount(); ++i)
            if (p->Child(i)->Name() == Name) {
                FCurrent = p->Child(i);
                return true;
            }
        return false;
    }
    if (TXMLElement* c = FCurrent->FindChild(Name)) {
        FCurrent = c;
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
    // Only direct children are searched. When none matches, the caller gets a shared placeholder,
    // so the reference should not be kept across calls.
    if (TXMLElement* c = FCurrent ? FCurrent->FindChild(Name) : nullptr)
        return c->Text();
    // A caller that wrote into the placeholder must not change the next caller's default.
    if (!FEmptyText.IsEmpty())
        FEmptyText.SetValue(QString());
    return FEmptyText;
}

TXMLAttribute& TXMLBase::GetAttrib(const QString& Name)
{
    if (FCurrent && FCurrent->Attributes())
        if (TXMLAttribute* a = FCurrent->Attributes()->Find(Name))
            return *a;
    // The shared placeholder is emptied again here, so a value one caller wrote is not read by the
    // next.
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
    // The cursor may be null here; popping then restores null.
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
    bool moved = false;
    // Stops at the root: Up(5) from two levels below it moves two levels and still returns true.
    for (; Levels > 0 && FCurrent && FCurrent->Parent(); --Levels) {
        FCurrent = FCurrent->Parent();
        moved = true;
    }
    return moved;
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
    // Reading the error also clears it, so a second call returns an empty string.
    return std::exchange(FLastError, QString());
}

QString TXMLBase::Intern(QStringView S)
{
    // A file repeats a few names and values over and over: a small cache of the last text seen per
    // hash slot answers most lookups without the set.
    size_t h = size_t(S.size());
    for (const QChar c : S)
        h = h * 31 + c.unicode();
    QString& cached = FInternCache[h % std::size(FInternCache)];
    // Different texts can share a cache slot, so length and characters are compared. The null test
    // tells an unused slot from a cached empty string.
    if (!cached.isNull() && cached.size() == S.size() && std::equal(S.begin(), S.end(), cached.constData()))
        return cached;
    const auto it = FInterned.find(S);
    if (it != FInterned.end())
        return cached = *it;
    // Once the table is full, new texts get a private copy: still correct, only not shared.
    if (FInterned.size() >= MaxInterned)
        return S.toString();
    return cached = *FInterned.insert(S.toString()).first;
}

TXMLElement* TXMLBase::OpenParsedElement(QStringView Tag)
{
    qsizetype b = 0;
    while (b < Tag.size() && Tag[b].unicode() <= 32)
        ++b;
    // From here on, a tag such as a b="1" splits at its first space into the name "a" and the
    // attribute text b="1".
    Tag = Tag.mid(b);
    // The name ends at the first space only: a tab or line break right after it joins the name.
    const qsizetype space = Tag.indexOf(u' ');
    const QStringView name = space < 0 ? Tag : Tag.left(space);
    // The null result tells HandleTag that nothing was opened, so it must not close anything.
    if (name.isEmpty())
        return nullptr;
    // The extra element is still added to the tree; the note is what makes the load count as
    // incomplete.
    if (FEOF)
        NoteLoadProblem(QStringLiteral("more follows the end of the document"));
    TXMLElement* e = NewElement(name.size() <= MaxInternedName ? Intern(name) : name.toString());
    // Stays set until the end tag arrives, when CloseParsedElement clears it.
    e->FUnfinished = true;
    FCurrent = e;
    if (space >= 0)
        ParseAttributes(e, Tag.mid(space + 1));
    ++FElementsOpen;
    return e;
}

void TXMLBase::ParseAttributes(TXMLElement* E, QStringView Text)
{
    // Each turn of the loop below takes everything up to the second double quote as one pair. From
    // b="1" c="2" it first takes b="1"; the space before c is trimmed off with the name in the
    // next turn.
    Text = TXMLValue::TrimControl(Text);
    // Plain loops over the characters: the runs are short, a library search call per quote costs
    // more than the search.
    const char16_t* p = Text.utf16();
    const char16_t* const end = p + Text.size();
    // Most tags hold a handful of attributes: room for exactly those, without regrowing.
    E->EnsureAttributes().Reserve(int(std::count(p, end, u'"') / 2));
    for (;;) {
        const char16_t* const q1 = std::find(p, end, u'"');
        // The shortest usable pair, b="", has its second quote at position 4. Position 3 or less
        // leaves no room for a name and ends the parsing, as does a missing quote.
        const char16_t* const q2 = q1 == end ? end : std::find(q1 + 1, end, u'"');
        // (Q2 - P + 1) is the 1-based position of the second double quote.
        if (q2 == end || q2 - p + 1 <= 3)
            return;
        const char16_t* const pair = p;
        const char16_t* const pairEnd = q2 + 1;
        // Advanced before the checks below, so a pair skipped by continue cannot be read again
        // forever.
        p = pairEnd;
        const char16_t* const eq = std::find(pair, pairEnd, u'=');
        if (eq == pairEnd)
            continue;
        const QStringView name = TXMLValue::TrimControl(QStringView(pair, eq));
        if (name.isEmpty())
            continue;
        QStringView value;
        const char16_t* const v1 = std::find(eq + 1, pairEnd, u'"');
        if (v1 != pairEnd)
            value = QStringView(v1 + 1, std::find(v1 + 1, pairEnd, u'"'));
        // Text without "&" holds no reference to decode, so a short value can be shared as it
        // stands.
        const bool plain = value.size() <= MaxInternedValue && !value.contains(u'&');
        E->EnsureAttributes().Add(name.size() <= MaxInternedName ? Intern(name) : name.toString(),
            plain ? Intern(value) : DecodeValue(value));
    }
}

bool TXMLBase::CloseParsedElement()
{
    // The only case that stops a load: there is no element to close yet.
    if (!FCurrent) {
        NoteLoadProblem(QStringLiteral("it starts with an end tag"));
        return false;
    }
    // Noted but tolerated; the count stays at zero.
    if (FElementsOpen <= 0)
        NoteLoadProblem(QStringLiteral("an end tag follows the end of the document"));
    FCurrent->FUnfinished = false;
    // The line breaks between a container's children are the same in every container: share them.
    TXMLText& t = FCurrent->Text();
    if (t.Value().size() <= MaxInternedBlanks && !t.IsEmpty() && TXMLValue::TrimControl(t.Value()).isEmpty())
        t.SetValue(Intern(t.Value()));
    // After the root closes, the cursor rests on it instead of becoming null, so reading can start
    // there.
    FCurrent = FCurrent->Parent() ? FCurrent->Parent() : FRoot;
    // The last open element has closed, which ends the document; text or tags from now on are
    // noted as problems.
    if (FElementsOpen > 0 && --FElementsOpen == 0)
        FEOF = true;
    return true;
}

bool TXMLBase::HandleTag(QStringView Tag)
{
    if (Tag.isEmpty())
        return true;
    // Blanks at both ends are skipped before the first and last characters choose the kind of tag.
    qsizetype f = 0, l = Tag.size() - 1;
    while (f <= l && IsXmlSpace(Tag[f]))
        ++f;
    while (l >= f && IsXmlSpace(Tag[l]))
        --l;
    if (f > l) // only whitespace: an element without a name, which opens nothing
        return true;
    if (Tag[f] == u'/')
        return CloseParsedElement();
    if (Tag[l] == u'/') {
        // An empty-element tag; closed only when it really opened an element.
        if (OpenParsedElement(Tag.left(Tag.lastIndexOf(u'/'))))
            CloseParsedElement();
        return true;
    }
    // A declaration such as <?xml version="1.0"?> adds nothing to the tree.
    if (Tag[l] == u'?')
        return true;
    OpenParsedElement(Tag);
    return true;
}

void TXMLBase::AppendText(QStringView Run)
{
    // Blanks and line breaks outside the document are normal and are not noted.
    if ((!FCurrent || FEOF) && !TXMLValue::TrimControl(Run).isEmpty())
        NoteLoadProblem(FCurrent ? QStringLiteral("text follows the end of the document")
                                 : QStringLiteral("text comes before the document"));
    if (!FCurrent || Run.isEmpty())
        return;
    // All text directly inside an element collects in one value, whatever children stand between:
    // <a>x<b/>y</a> gives a the text "xy".
    TXMLText& t = FCurrent->Text();
    if (t.IsEmpty())
        t.SetValue(Run.size() <= MaxInternedValue && !Run.contains(u'&') ? Intern(Run) : DecodeValue(Run));
    else
        t.Add(DecodeValue(Run));
}

bool TXMLBase::SaveAtomically(const QString& FileName, const std::function<bool(QIODevice&)>& Write)
{
    // Cleared first, so a message left from an earlier failure cannot pass as the reason for this
    // one.
    FLastError.clear();
    QString error;
    const bool saved = ReplaceFile(
        FileName,
        [&](QIODevice& File) {
            // An empty string reports success to ReplaceFile; any other text is the reason for the
            // failure.
            if (Write(File))
                return QString();
            return FLastError.isEmpty() ? QStringLiteral("The document could not be written") : FLastError;
        },
        error, FOwnerOnly);
    if (!saved)
        SetLastError(error);
    return saved;
}

void TXMLBase::NoteLoadProblem(const QString& Problem)
{
    // The first problem is kept, because later ones are often only its consequences.
    if (FLoadProblem.isEmpty())
        FLoadProblem = Problem;
}

QString TXMLBase::LoadProblem() const
{
    if (!FLoadProblem.isEmpty())
        return FLoadProblem;
    if (const QString pending = PendingInputProblem(); !pending.isEmpty())
        return pending;
    // Checked last, since a noted problem or pending input says more about the cause than the
    // elements left open.
    if (FElementsOpen > 0)
        return QStringLiteral("the file ends before the document is complete");
    return QString();
}

QString TXMLBase::ShownName(const QString& Name)
{
    // The name comes from the file and ends up in a message, so it is cut to 40 characters and
    // unprintable ones become "?".
    QString shown = Name.left(40);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = u'?';
    return shown;
}

QString TXMLBase::DocumentProblem(const QString& RootName) const
{
    // The checks run from the broadest to the narrowest: no document, the wrong document, an
    // incomplete one, then stray text. The first that applies is returned, and an empty string
    // means none did.
    if (!FRoot)
        return QStringLiteral("it holds no XML document");
    if (FRoot->Name() != RootName) {
        return QStringLiteral("its document is \"%1\", not \"%2\"").arg(ShownName(FRoot->Name()), RootName);
    }
    if (const QString problem = LoadProblem(); !problem.isEmpty())
        return problem;
    // Only text directly in the root counts; the line breaks between its children are trimmed
    // away.
    if (!TXMLValue::TrimControl(FRoot->Text().Value()).isEmpty())
        return QStringLiteral("its document holds text the program cannot read");
    return QString();
}
