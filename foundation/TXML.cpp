/*
 * Loading cuts the bytes at "<" and ">" and hands text runs and tags in file order to the base
 * class, which grows the tree at its cursor. Saving walks the finished tree and joins the stored
 * strings as they are. The file and stream methods are wrappers that end in LoadFromBuffer or
 * SaveToBytes.
 */
#include "foundation/TXML.h"

#include "foundation/TEntityCodec.h"

#include <QFile>
#include <cstring>
#include <vector>

QString TXML::StoredValue(const QString& Value) const
{
    return TEntityCodec::Escape(Value);
}

QString TXML::DecodeValue(QStringView Value) const
{
    QString s = Value.toString();
    // Every reference starts with "&", so a value without one skips the six replacements.
    if (!s.contains(u'&'))
        return s;
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return s;
}

bool TXML::LoadFromBuffer(QByteArrayView Bytes)
{
    try {
        const char* p = Bytes.data();
        const char* end = p + Bytes.size();
        // A file saved by an editor may start with a byte-order mark: not text before the root.
        if (!Root() && Bytes.startsWith("\xEF\xBB\xBF"))
            p += 3;
        while (p < end) {
            // Cutting at this byte never splits a character, because UTF-8 uses bytes below 128
            // only for ASCII. The input "<a>hi</a>" leads to an empty text, the tag "a", the text
            // "hi" and the tag "/a".
            const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            AppendText(QString::fromUtf8(p, (lt ? lt : end) - p));
            if (!lt)
                break;
            // The first ">" ends the tag even between quotes: in <a b="1>2"> the tag stops after
            // the 1.
            const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(end - lt - 1)));
            if (!gt) { // an unfinished tag at the end is dropped
                NoteLoadProblem(QStringLiteral("the file ends inside a tag"));
                break;
            }
            if (!HandleTag(QString::fromUtf8(lt + 1, gt - lt - 1)))
                return false;
            p = gt + 1;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TXML::LoadFromStream(QIODevice& Stream)
{
    const QByteArray bytes = Stream.readAll();
    // An empty file is at its end and so is parsed as an empty document, not reported as a read
    // failure.
    if (bytes.isEmpty() && !Stream.errorString().isEmpty() && !Stream.atEnd())
        return false;
    return LoadFromBuffer(bytes);
}

bool TXML::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromStream(file);
}

QByteArray TXML::SaveToBytes() const
{
    QString out;
    if (WriteDocType()) {
        const TDocType& d = DocType();
        out += QStringLiteral("<?") + d.dtType + QStringLiteral(" version=\"") + d.dtVersion
            + QStringLiteral("\" encoding=\"") + d.dtEncoding + QStringLiteral("\"?>\r\n");
    }
    // Writes the start of E and its text; true when E has children to write before its end.
    const auto open = [&out](const TXMLElement* E) {
        out += u'<';
        out += E->Name();
        if (const TXMLAttributes* a = E->Attributes())
            for (int i = 0; i < a->Count(); ++i)
                out += u' ' + a->Item(i)->Name() + QStringLiteral("=\"") + a->Item(i)->Value() + u'"';
        // An element without children is finished here, in the short form when it has no text
        // either, and needs no frame on the stack.
        if (!E->HasChildren()) {
            if (E->Text().IsEmpty())
                out += QStringLiteral("/>");
            else
                out += u'>' + E->Text().Value() + QStringLiteral("</") + E->Name() + u'>';
            return false;
        }
        out += u'>';
        out += E->Text().Value();
        return true;
    };
    struct TFrame {
        const TXMLElement* E;
        int Next;
    };
    // An explicit stack keeps deep documents from exhausting the call stack. A root "a" with text
    // "t" and an empty child "b" comes out as <a>t<b/></a>.
    std::vector<TFrame> stack;
    if (Root() && open(Root()))
        stack.push_back({ Root(), 0 });
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.Next < f.E->ChildCount()) {
            // Next is advanced before the push below, which may reallocate the vector and leave f
            // dangling; f is not used again in that turn.
            const TXMLElement* c = f.E->Child(f.Next++);
            if (open(c))
                stack.push_back({ c, 0 });
            continue;
        }
        out += QStringLiteral("</") + f.E->Name() + u'>';
        stack.pop_back();
    }
    return out.toUtf8();
}

bool TXML::SaveToStream(QIODevice& Stream)
{
    try {
        const QByteArray bytes = SaveToBytes();
        // A short write counts as a failure too. The error text is kept because SaveAtomically
        // passes it on as the reason.
        if (Stream.write(bytes) != bytes.size()) {
            SetLastError(
                Stream.errorString().isEmpty() ? QStringLiteral("Write error") : Stream.errorString());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        SetLastError(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool TXML::SaveToFile(const QString& FileName)
{
    return SaveAtomically(FileName, [this](QIODevice& File) { return SaveToStream(File); });
}
