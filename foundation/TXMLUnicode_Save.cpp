/*
 * Writes elements as XML text through FOutput, which is set while Serialise runs. A normal save
 * hands the finished tree to WriteElementTree. StreamToFile instead runs Build inside the save,
 * and ElementClosed and WriteLeaf write and free elements as they are completed. FStarted then
 * holds, outermost first, the elements whose start tag is written and whose end tag is still due;
 * StartPath pushes to it and Finish pops from it, so started elements must close innermost first.
 */
#include "foundation/TXMLUnicode.h"

#include "foundation/TXMLOutput.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

void TXMLUnicode::WriteString(QStringView S)
{
    FOutput->Write(S);
}

void TXMLUnicode::WriteEscaped(const QString& S)
{
    FOutput->WriteEscaped(S);
}

void TXMLUnicode::WriteAttribute(const QString& Name, const QString& Value)
{
    FOutput->WriteAttribute(Name, Value);
}

void TXMLUnicode::WriteTextAndClose(const QString& Name, const QString& Text)
{
    // The start tag still lacks its ">" here, which lets an empty text close it as "/>".
    if (Text.isEmpty())
        WriteString(u"/>");
    else
        FOutput->WriteTextAndEndTag(Text, Name);
}

// Leaves the tag open after the attributes; the caller adds ">" or "/>". A CDATA section gets no
// start tag.
void TXMLUnicode::WriteTag(const TXMLElement* E)
{
    if (!E->IsCDATA())
        FOutput->WriteStartTag(E->Name());
    if (const TXMLAttributes* a = E->Attributes())
        for (int i = 0; i < a->Count(); ++i)
            WriteAttribute(a->Item(i)->Name(), a->Item(i)->Value());
}

namespace {

// The characters the start of E can take at most (with the end when it has no children).
qsizetype MostStartChars(const TXMLElement* E)
{
    // The name counts twice for start and end tag, and 7 covers the line break, "<", ">", "</" and
    // ">". Each attribute adds 4 for the blank, "=" and two quotes. For <a b="1">x</a> this gives
    // 2 + 1 + 7 + 6 = 16, which is its 14 characters and the line break.
    qsizetype chars = 2 * E->Name().size() + E->Text().Value().size() + 7;
    if (const TXMLAttributes* a = E->Attributes())
        for (int i = 0; i < a->Count(); ++i)
            chars += a->Item(i)->Name().size() + a->Item(i)->Value().size() + 4;
    return chars;
}

// What WriteTag and EmitTextAndClose (or ">") write for an element that is not a CDATA section,
// after a line break when asked, in one run into the output's block.
char* PutStart(char* O, const TXMLElement* E, bool LineBreak)
{
    if (LineBreak)
        O = TXMLOutput::PutAscii(O, u"\r\n");
    O = TXMLOutput::PutAscii(O, u"<");
    O = TXMLOutput::PutText(O, E->Name());
    if (const TXMLAttributes* a = E->Attributes()) {
        for (int i = 0; i < a->Count(); ++i) {
            O = TXMLOutput::PutAscii(O, u" ");
            O = TXMLOutput::PutText(O, a->Item(i)->Name());
            O = TXMLOutput::PutAscii(O, u"=\"");
            O = TXMLOutput::PutEscaped(O, a->Item(i)->Value());
            O = TXMLOutput::PutAscii(O, u"\"");
        }
    }
    const QString& text = E->Text().Value();
    // With children present, the element's own text is left to WriteEnd, which puts it after them.
    if (E->HasChildren())
        return TXMLOutput::PutAscii(O, u">");
    if (text.isEmpty())
        return TXMLOutput::PutAscii(O, u"/>");
    O = TXMLOutput::PutAscii(O, u">");
    O = TXMLOutput::PutEscaped(O, text);
    O = TXMLOutput::PutAscii(O, u"</");
    O = TXMLOutput::PutText(O, E->Name());
    return TXMLOutput::PutAscii(O, u">");
}

} // namespace

// Returns true when E has children: the caller must then write them and call WriteEnd. On false
// the element is complete.
bool TXMLUnicode::WriteStart(const TXMLElement* E, bool LineBreak)
{
    if (!E->IsCDATA()) {
        // When Room returns null, the piecewise writing below produces the same text.
        if (char* o = FOutput->Room(MostStartChars(E))) {
            FOutput->Advance(PutStart(o, E, LineBreak));
            return E->HasChildren();
        }
    }
    if (LineBreak)
        WriteString(u"\r\n");
    WriteTag(E);
    if (!E->HasChildren()) {
        E->EmitTextAndClose(*this);
        return false;
    }
    WriteString(u">");
    return true;
}

void TXMLUnicode::WriteEnd(const TXMLElement* E)
{
    // Line breaks are added only in elements without text of their own, since elsewhere they would
    // become part of that text.
    if (E->Text().IsEmpty())
        WriteString(u"\r\n");
    E->EmitText(*this);
    FOutput->WriteEndTag(E->Name());
}

void TXMLUnicode::WriteElementTree(const TXMLElement* Top)
{
    // An explicit stack: a deeply nested document must not exhaust the call stack.
    struct TFrame {
        const TXMLElement* E;
        int Next;
    };
    if (!WriteStart(Top, false))
        return;
    // Each frame holds an element whose start is written and the index of its next child. A root
    // with the empty children a and b gives <root>, <a/>, <b/> and </root>, each on its own line.
    std::vector<TFrame> stack { { Top, 0 } };
    while (!stack.empty()) {
        TFrame& f = stack.back();
        // The element is copied out, and Next is advanced before push_back, because push_back may
        // move the frames and leave f dangling.
        const TXMLElement* e = f.E;
        if (f.Next < e->ChildCount()) {
            const TXMLElement* c = e->Child(f.Next++);
            if (WriteStart(c, e->Text().IsEmpty()))
                stack.push_back({ c, 0 });
            continue;
        }
        WriteEnd(e);
        stack.pop_back();
    }
}

bool TXMLUnicode::Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType,
    const std::function<bool()>& Body)
{
    // A byte marker belongs at the very start, so none is written when the stream already stands
    // behind other data.
    TXMLOutput output(Stream, Encoding, FWriteByteMarker && Stream.pos() == 0);
    FOutput = &output;
    try {
        if (WithDocType) {
            const TDocType& d = DocType();
            WriteString(u"<?");
            WriteString(d.dtType);
            WriteString(u" version=\"");
            WriteString(d.dtVersion);
            WriteString(u"\" encoding=\"");
            WriteString(d.dtEncoding);
            WriteString(u"\"?>\r\n");
        }
        // A false result from Body means the save was given up: it ends with an error instead of
        // the final flush.
        if (Body())
            output.Flush();
        else
            output.SetError(QStringLiteral("Cancelled"));
    } catch (const std::exception& e) {
        output.SetError(QString::fromLocal8Bit(e.what()));
    }
    // The output is a local object, so the pointer must not outlive this call.
    FOutput = nullptr;
    if (!output.Error().isEmpty()) {
        SetLastError(output.Error());
        return false;
    }
    return true;
}

bool TXMLUnicode::Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType)
{
    return Serialise(Stream, Encoding, WithDocType, [this] {
        if (Root())
            WriteElementTree(Root());
        return true;
    });
}

bool TXMLUnicode::StreamToFile(const QString& FileName, const std::function<void()>& Build)
{
    if (Root()) {
        SetLastError(QStringLiteral("The document is not empty"));
        return false;
    }
    // Elements are freed as soon as they are written: pooled memory reuses them, so the document
    // stays small and warm in the cache.
    ElementList().UsePool();
    // Holds an exception from Build, so that SaveAtomically sees an ordinary failed save. It is
    // thrown again once the streaming state is reset.
    std::exception_ptr thrown;
    const auto body = [&] {
        FStreaming = true;
        FRootStarted = false;
        try {
            Build();
            // Elements that Build left open are ended here, innermost first; Finish pops one each
            // time.
            while (!FStarted.empty())
                Finish(FStarted.back());
            // Nothing was started, for instance when the root only received childless elements,
            // which all waited. The tree is then written whole.
            if (Root() && !FRootStarted)
                WriteElementTree(Root());
            else if (Root() && Root()->HasChildren())
                throw TXMLStreamError("Elements were added to the root after it was written");
        } catch (const TXMLStreamError&) {
            throw; // a misuse of the streaming writers: the save fails with its message
        } catch (...) {
            thrown = std::current_exception();
        }
        FStreaming = false;
        FStarted.clear();
        SetSealed(nullptr);
        return !thrown;
    };
    const bool ok = SaveAtomically(FileName,
        [&](QIODevice& File) { return Serialise(File, QStringConverter::Utf8, WriteDocType(), body); });
    // Repeated here because a TXMLStreamError leaves body before its own reset, and FStreaming
    // would stay set.
    FStreaming = false;
    FStarted.clear();
    SetSealed(nullptr);
    if (thrown)
        std::rethrow_exception(thrown);
    return ok;
}

// E may be deleted in this call, so the caller must not use it afterwards.
void TXMLUnicode::ElementClosed(TXMLElement* E)
{
    if (!FStreaming)
        return;
    if (!FStarted.empty() && FStarted.back() == E) {
        Finish(E);
        return;
    }
    // A closed leaf waits for the next closed container: fewer, larger steps.
    TXMLElement* p = E->Parent();
    // A root that was not started has no parent to write it into; StreamToFile writes it at the
    // end.
    if (!p || !E->HasChildren())
        return;
    StartPath(p);
    // StartPath leaves p unstarted when it is not below the root. Otherwise the children up to E
    // go out together: with waiting leaves at 0 and 1 and E at 2, the count is 3.
    if (!FStarted.empty() && FStarted.back() == p)
        WriteChildren(p, E->Index() + 1);
}

void TXMLUnicode::WriteLeaf(
    const QString& Name, std::initializer_list<TLeafAttribute> Attributes, const QString& Text)
{
    TXMLElement* const parent = Current();
    if (FStreaming && parent && CanStart(parent)) {
        // Straight out, as WriteChildren would write it as the last child: many thousand leaves of a
        // list are never built.
        StartPath(parent);
        // Elements already built under this parent go out first, or the leaf would overtake them.
        WriteChildren(parent, parent->ChildCount());
        if (parent->Text().IsEmpty())
            WriteString(u"\r\n");
        FOutput->WriteStartTag(Name);
        for (const TLeafAttribute& a : Attributes)
            WriteAttribute(a.Name, a.Value);
        WriteTextAndClose(Name, Text);
        return;
    }
    CreateElement(Name, Text);
    for (const TLeafAttribute& a : Attributes)
        AddAttrib(a.Name, a.Value);
    CloseElement();
}

// Makes the same walk as StartPath without writing or throwing. True when the way up from E meets
// the innermost started element or, with none started, ends at a root not yet written.
bool TXMLUnicode::CanStart(const TXMLElement* E) const
{
    const TXMLElement* const last = FStarted.empty() ? nullptr : FStarted.back();
    for (; E != last; E = E->Parent())
        if (!E->Parent())
            return E == Root() && !last && !FRootStarted;
    return true;
}

void TXMLUnicode::StartPath(TXMLElement* E)
{
    // The unwritten part of the path, from E up to the last started element.
    TXMLElement* const last = FStarted.empty() ? nullptr : FStarted.back();
    std::vector<TXMLElement*>& path = FPath;
    path.clear();
    TXMLElement* top = E;
    for (; top != last; top = top->Parent()) {
        path.push_back(top);
        if (!top->Parent()) {
            if (top != Root())
                return; // not below the root: never written, as by SaveToFile
            // A started element still open, or the root already written whole.
            if (last || FRootStarted)
                throw TXMLStreamError("Elements were closed out of order while streaming");
        }
    }
    // The path was collected from the inside out, but start tags go from the outside in. For
    // root/a/b with only root started and E = b, the path is b, a; the loop writes a, then b, and
    // FStarted becomes root, a, b.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        TXMLElement* x = *it;
        if (TXMLElement* parent = x->Parent()) {
            // The siblings before x are written and freed first, which keeps the document order.
            WriteChildren(parent, x->Index());
            if (parent->Text().IsEmpty())
                WriteString(u"\r\n");
        } else {
            FRootStarted = true;
        }
        // Open even while childless: what WriteLeaf writes into it has no element.
        WriteTag(x);
        WriteString(u">");
        FStarted.push_back(x);
    }
    SetSealed(FStarted.empty() ? nullptr : FStarted.back());
}

// The start tag of E must be written already. Deleting waits until after the loop, as it would
// shift the indexes still in use.
void TXMLUnicode::WriteChildren(TXMLElement* E, int Count)
{
    for (int i = 0; i < Count; ++i) {
        if (E->Text().IsEmpty())
            WriteString(u"\r\n");
        WriteElementTree(E->Child(i));
    }
    DeleteChildren(E, Count);
}

// E must be the last entry of FStarted, because pop_back removes that entry without comparing.
void TXMLUnicode::Finish(TXMLElement* E)
{
    FStarted.pop_back();
    WriteChildren(E, E->ChildCount());
    WriteEnd(E);
    // The root stays, so StreamToFile can still look for children added too late. Another element
    // is removed, or its parent's WriteChildren would write it a second time.
    if (E != Root())
        DeleteElement(E);
    SetSealed(FStarted.empty() ? nullptr : FStarted.back());
}

// Follows the forced encoding if one is set, whereas SaveToFile and StreamToFile write UTF-8.
bool TXMLUnicode::SaveToStream(QIODevice& Stream)
{
    return Serialise(Stream, FForcedEncoding.value_or(QStringConverter::Utf8), WriteDocType());
}

bool TXMLUnicode::SaveToFile(const QString& FileName)
{
    return SaveAtomically(FileName,
        [this](QIODevice& File) { return Serialise(File, QStringConverter::Utf8, WriteDocType()); });
}

bool TXMLUnicode::SaveToString(QByteArray& S)
{
    // Keeps the room of a buffer used again.
    S.resize(0);
    // The buffer writes straight into S, so there is nothing to copy back.
    QBuffer buffer(&S);
    buffer.open(QIODevice::WriteOnly);
    return SaveToStream(buffer);
}
