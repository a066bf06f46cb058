#pragma once
// The XML document every file, feed answer and monitor packet of the program goes through.
//
// Writing: build top-down through the cursor, then save.
//     TXMLUnicode Xml;
//     Xml.CreateElement("playlists");            // opens an element; it becomes Current
//     Xml.CreateElement("playlist");
//     Xml.AddAttrib("name", Name);               // attributes go to Current
//     Xml.WriteElement("playcount", 3);          // a child with text; Current stays
//     Xml.CloseElement();                        // back to the parent
//     Xml.CloseElement();
//     Xml.SaveToFile(Path);                      // atomic; false + LastError() on failure
//
// Reading: the loader never reports syntax errors, it keeps whatever tree it built. Readers move
// the cursor and pull typed values with defaults (a missing element or attribute gives the default).
//     TXMLUnicode Xml;
//     Xml.LoadFromFile(Path);
//     if (Xml.SetRoot()) {
//         Xml.PushBookMark();                    // keep the container
//         while (Xml.Next("item")) {             // first child "item", then each following one
//             Xml.PushBookMark();
//             Id = Xml.GetAttrib("id").AsString();
//             Count = Xml.TextByName("playcount").AsInteger(0);
//             if (Xml.MoveTo("fields")) { ... }
//             Xml.PopBookMark();                 // back on the item for the next step
//         }
//         Xml.PopBookMark();                     // back on the container
//     }
//
// The whitespace between elements becomes the text of their container; AsString treats a text of
// only blanks and line breaks as empty. A CDATA section is a child named "#CDATA".
// Not thread-safe: one thread at a time per document.
#include "foundation/TXMLBase.h"

#include <QStringConverter>
#include <optional>

class QBuffer;
class TXMLOutput;

class TXMLUnicode : public TXMLBase {
public:
    TXMLUnicode();
    ~TXMLUnicode() override;

    // Appends a "#CDATA" child holding Value to Current; Current stays.
    void WriteCDATAElement(const QString& Value);
    // One attribute of WriteLeaf.
    struct TLeafAttribute {
        const QString& Name;
        const QString& Value;
    };
    // Appends a child without children holding these attributes (in order) and Text, as CreateElement,
    // AddAttrib and CloseElement would; Current stays. While StreamToFile runs and Current is in
    // the written part of the document, the child goes straight to the file instead, and Current's
    // start tag is then written: a later AddAttrib on Current makes the save fail.
    void WriteLeaf(const QString& Name, std::initializer_list<TLeafAttribute> Attributes,
        const QString& Text = QString());
    void Clear() override;

    // --- Loading: never raises; the document is not cleared first (load into a new or cleared one).
    // False when the file is missing or unreadable; otherwise LoadFromStream's result.
    virtual bool LoadFromFile(const QString& FileName);
    // Parses MaxRead bytes from the stream's position (all up to the end when MaxRead <= 0). False on
    // a read failure or an end tag before any element; the tree built so far stays.
    virtual bool LoadFromStream(QIODevice& Stream, qint64 MaxRead = -1);
    // Parses Size bytes (to the end when Size < 0) from the buffer's position and moves it past them.
    bool LoadFromMemoryStream(QBuffer& Stream, qint64 Size = -1);
    // Parses bytes as LoadFromStream does.
    bool LoadFromBuffer(const char* Buffer, qint64 Size);
    // Feeds the characters of S to the parser (no decoding, no byte-order mark).
    bool LoadFromString(QStringView S);

    // --- Saving ---
    // In ForcedEncoding, else UTF-8; a byte-order mark only with WriteByteMarker at position 0.
    bool SaveToStream(QIODevice& Stream) override;
    // Always UTF-8; replaces the file atomically.
    bool SaveToFile(const QString& FileName) override;
    // The bytes SaveToStream produces; false on failure.
    bool SaveToString(QByteArray& S);
    // For documents too big to hold whole: Build fills this empty document through the writers while
    // it is written to FileName, each element once it and those before it are closed and an element
    // with children closed after them, and then freed. The file gets the bytes SaveToFile would write for the
    // whole document, provided Build sets an element's attributes and text before one of its children closes
    // and closes elements in order; otherwise the writer throws TXMLStreamError and the save fails. Replaces
    // the file atomically; on failure the old file stays, the result is false and LastError says why; what
    // else Build throws is thrown on after that. The declaration is written first, as DocType and
    // WriteDocType are at the call. Afterwards the document holds what was never freed, at least
    // the root.
    bool StreamToFile(const QString& FileName, const std::function<void()>& Build);
    // Clear, then a copy of Other through its serialised form (declaration as Other's
    // WriteDocType says); nullptr only clears.
    void Assign(const TXMLUnicode* Other);
    // Writes S as it is to the output of the save in progress.
    void WriteString(QStringView S);
    // Writes S with & > < " ' replaced by their references.
    void WriteEscaped(const QString& S);
    // Writes the attribute as ' Name="escaped Value"'.
    void WriteAttribute(const QString& Name, const QString& Value);
    // What follows the attributes of an element without children: "/>" when Text is empty, else
    // ">" escaped Text "</" Name ">".
    void WriteTextAndClose(const QString& Name, const QString& Text);

    // The encoding of input and output; none means byte-order mark or UTF-8 on input, UTF-8 on output.
    std::optional<QStringConverter::Encoding> ForcedEncoding() const { return FForcedEncoding; }
    void SetForcedEncoding(std::optional<QStringConverter::Encoding> Value) { FForcedEncoding = Value; }
    bool WriteByteMarker() const { return FWriteByteMarker; }
    void SetWriteByteMarker(bool Value) { FWriteByteMarker = Value; }

protected:
    QString DecodeValue(QStringView Value) const override;
    void ElementClosed(TXMLElement* E) override;
    QString PendingInputProblem() const override;

private:
    struct TParser;
    // Feeds decoded characters to the parser; false when the load must stop.
    bool Feed(const char16_t* P, const char16_t* End);
    bool LoadBytes(QIODevice* Stream, const char* Buffer, qint64 Size);
    // Writes the declaration (when WithDocType) and what Body writes; Body returns false to fail.
    bool Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType,
        const std::function<bool()>& Body);
    bool Serialise(QIODevice& Stream, QStringConverter::Encoding Encoding, bool WithDocType);
    // "<" name and attributes of E (nothing for a CDATA element).
    void WriteTag(const TXMLElement* E);
    // The start of E: its tag with attributes, and when E has no children its text and end too.
    // True when E has children to write before WriteEnd. LineBreak: "\r\n" goes first.
    bool WriteStart(const TXMLElement* E, bool LineBreak);
    // What follows the last child of E: a line break unless E has a text, the text, the end tag.
    void WriteEnd(const TXMLElement* E);
    void WriteElementTree(const TXMLElement* Top);
    // While streaming: true when StartPath(E) can write E's start tag now.
    bool CanStart(const TXMLElement* E) const;
    // While streaming: writes the start tags from the root down to E that are not written yet.
    void StartPath(TXMLElement* E);
    // While streaming: writes E's first Count children, each after a line break when E has no text,
    // and frees them.
    void WriteChildren(TXMLElement* E, int Count);
    // While streaming: writes the rest of a started element (its children and end) and frees it
    // (not the root).
    void Finish(TXMLElement* E);

    std::unique_ptr<TParser> FParser;
    TXMLOutput* FOutput = nullptr;
    // While StreamToFile runs: the elements whose start tag is written, root first, each the last
    // child of the one before.
    std::vector<TXMLElement*> FStarted;
    // StartPath's list, kept for its room.
    std::vector<TXMLElement*> FPath;
    bool FStreaming = false;
    bool FRootStarted = false;
    std::optional<QStringConverter::Encoding> FForcedEncoding;
    bool FWriteByteMarker = false;
};
