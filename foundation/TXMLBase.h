#pragma once
#include "foundation/TXMLElement.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUuid>
#include <functional>
#include <stdexcept>
#include <unordered_set>

class QIODevice;

// Thrown by a writer that would make a streamed save (TXMLUnicode::StreamToFile) differ from the
// document: the save then fails with its message.
class TXMLStreamError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The XML declaration's three values; Clear resets them to "xml", "1.0", "UTF-8".
struct TDocType {
    QString dtType = QStringLiteral("xml");
    QString dtVersion = QStringLiteral("1.0");
    QString dtEncoding = QStringLiteral("UTF-8");
};

// The element tree with its cursor, shared by TXMLUnicode and the older TXML: writers append at the
// cursor (Current), readers move it and hand out texts and attributes. Lookups that find nothing
// return a shared empty placeholder, so a typed read of a missing item gives the caller's default.
// Not thread-safe: one thread at a time per document.
class TXMLBase {
public:
    TXMLBase();
    virtual ~TXMLBase();
    TXMLBase(const TXMLBase&) = delete;
    TXMLBase& operator=(const TXMLBase&) = delete;

    // --- Writers (the order of calls is the order of the output) ---
    // Opens Name as the last child of Current (parentless when Current is nullptr) and moves there.
    void CreateElement(const QString& Name, const QString& Value = QString());
    TXMLElement* CreateAndReturnElement(const QString& Name, const QString& Value = QString());
    // Moves Current to its parent; nothing when no element is open.
    void CloseElement();
    // Appends a child with that text to Current; Current stays.
    void WriteElement(const QString& Name, const QString& Value);
    void WriteElement(const QString& Name, const char* Value)
    {
        WriteElement(Name, QString::fromUtf8(Value));
    }
    void WriteElement(const QString& Name, qint32 Value);
    void WriteElement(const QString& Name, qint64 Value);
    void WriteElement(const QString& Name, quint32 Value);
    void WriteElement(const QString& Name, quint16 Value);
    void WriteElement(const QString& Name, double Value);
    void WriteElement(const QString& Name, bool Value);
    void WriteElement(const QString& Name, const QUuid& Value);
    // Upper-case hexadecimal without prefix, zero-padded to Digits.
    void WriteElementHex(const QString& Name, quint64 Value, int Digits);
    // Appends an attribute to Current (nothing when Current is nullptr); never replaces one. Throws
    // TXMLStreamError when Current's start tag is already written (TXMLUnicode::StreamToFile).
    void AddAttrib(const QString& Name, const QString& Value);
    void AddAttrib(const QString& Name, const char* Value) { AddAttrib(Name, QString::fromUtf8(Value)); }
    void AddAttrib(const QString& Name, bool Value);
    void AddAttrib(const QString& Name, qint32 Value);
    void AddAttrib(const QString& Name, quint32 Value);
    void AddAttrib(const QString& Name, qint64 Value);
    void AddAttrib(const QString& Name, double Value);
    // Deletes E's subtree; nothing for nullptr or the root. A cursor or bookmark inside the subtree
    // moves to E's parent.
    void DeleteElement(TXMLElement* E);
    // Frees every element, the parse state and the bookmarks; resets DocType.
    virtual void Clear();

    // --- Readers ---
    // Current := root; false when there is no root.
    bool SetRoot();
    // The first child of Current named Name (depth-first when Recursive) becomes Current; false and
    // Current unchanged when there is none.
    bool MoveTo(const QString& Name, bool Recursive = false);
    // Iteration: the next sibling named Name when Current is so named, else the first such child.
    bool Next(const QString& Name);
    bool ElementExists(const QString& Name) const;
    // The text of the first direct child of Current named Name, else the empty placeholder.
    TXMLText& TextByName(const QString& Name);
    // The attribute of Current named Name, else the empty placeholder. The reference stays valid
    // until that element gains another attribute.
    TXMLAttribute& GetAttrib(const QString& Name);
    bool AttribExists(const QString& Name);
    // The text of Current; the empty placeholder when there is no Current.
    TXMLText& GetText();
    // Nothing when the stack is empty.
    void PushBookMark();
    void PopBookMark();
    int BookMarkCount() const { return int(FBookMarks.size()); }
    // Moves up to Levels times while there is a parent; true when it moved at least once.
    bool Up(int Levels = 1);
    // Current := E; nullptr means the root; E becomes the root when there is none.
    void SetCurrentElement(TXMLElement* E);

    // --- Saving ---
    // False on failure, with LastError set.
    virtual bool SaveToStream(QIODevice& Stream) = 0;
    // Replaces the file atomically; on failure the old file stays whole, the result is false and
    // LastError says why.
    virtual bool SaveToFile(const QString& FileName) = 0;

    // --- State ---
    TXMLElement* Root() const { return FRoot; }
    TXMLElement* Elements() const { return FRoot; }
    TXMLElement* Current() const { return FCurrent; }
    int ElementCount() const { return FElements.Count(); }
    TDocType& DocType() { return FDocType; }
    const TDocType& DocType() const { return FDocType; }
    bool WriteDocType() const { return FWriteDocType; }
    void SetWriteDocType(bool Value) { FWriteDocType = Value; }
    // Saved files readable and writable by their owner only, from the moment they are written
    // (for files holding credentials); off by default.
    bool OwnerOnly() const { return FOwnerOnly; }
    void SetOwnerOnly(bool Value) { FOwnerOnly = Value; }
    // The last failure's message; reading it clears it.
    QString LastError();
    int ElementsOpen() const { return FElementsOpen; }
    // True once the parser closed the last open element. (Not "EOF": that name is a C macro.)
    bool Eof() const { return FEOF; }
    // Why the input loaded so far is not one complete document: text before it, anything but
    // blanks after it, an end tag without its start, input that ends inside a tag or an element.
    // Empty when it is (also when nothing was loaded).
    QString LoadProblem() const;
    // Why the loaded document is not one whole document whose root is RootName holding no text of
    // its own: no root, another root, or LoadProblem. Empty when it is.
    QString DocumentProblem(const QString& RootName) const;
    // A name read from a file, fit for a message: at most 40 characters, unprintable ones as "?".
    static QString ShownName(const QString& Name);

protected:
    // What a string writer stores; TXML escapes here, TXMLUnicode at output.
    virtual QString StoredValue(const QString& Value) const { return Value; }
    // How the loader decodes text runs and attribute values.
    virtual QString DecodeValue(QStringView Value) const = 0;

    TXMLElement* NewElement(const QString& Name, bool CDATA = false);
    // The parser's start tag: opens an element from the tag text (name up to the first space,
    // then attributes); nullptr when the name is empty.
    TXMLElement* OpenParsedElement(QStringView Tag);
    // The parser's end tag; false when no element exists yet.
    bool CloseParsedElement();
    // Handles the text between "<" and ">": end tag, empty-element tag, processing instruction or
    // start tag. False when an end tag comes before any element.
    bool HandleTag(QStringView Tag);
    // Appends a decoded text run to Current (dropped when there is no Current).
    void AppendText(QStringView Run);
    // Deletes the first Count children of Parent with their subtrees, as DeleteElement does.
    void DeleteChildren(TXMLElement* Parent, int Count);
    // Records the first thing the loader found wrong (LoadProblem).
    void NoteLoadProblem(const QString& Problem);
    // What the loader holds unfinished at the end of the input so far; empty when nothing.
    virtual QString PendingInputProblem() const { return QString(); }
    // Called by CloseElement with the element it closed.
    virtual void ElementClosed(TXMLElement* E) { Q_UNUSED(E); }
    // An element whose start tag is already written: AddAttrib on it throws. nullptr for none.
    void SetSealed(const TXMLElement* E) { FSealed = E; }
    TElementList& ElementList() { return FElements; }
    // Replaces the file atomically with what Write puts into it.
    bool SaveAtomically(const QString& FileName, const std::function<bool(QIODevice&)>& Write);
    void SetLastError(const QString& Message) { FLastError = Message; }

private:
    void ParseAttributes(TXMLElement* E, QStringView Text);
    void AppendAttribute(const QString& Name, QString Value);
    // Frees the elements in FGone (sorted first); a cursor or bookmark among them moves to Target.
    void ForgetGone(TXMLElement* Target);
    QString Intern(QStringView S);

    TXMLElement* FRoot = nullptr;
    TXMLElement* FCurrent = nullptr;
    TElementList FElements;
    const TXMLElement* FSealed = nullptr;
    std::vector<TXMLElement*> FBookMarks;
    // The elements being deleted; kept for its room, empty between calls.
    std::vector<TXMLElement*> FGone;
    TDocType FDocType;
    bool FWriteDocType = true;
    bool FOwnerOnly = false;
    QString FLastError;
    QString FLoadProblem;
    int FElementsOpen = 0;
    bool FEOF = false;
    TXMLAttribute FEmptyAttribute;
    TXMLText FEmptyText;
    // Names (and short values) repeat through a file: one shared string per distinct text.
    struct TViewHash {
        using is_transparent = void;
        size_t operator()(QStringView S) const noexcept { return qHash(S); }
    };
    std::unordered_set<QString, TViewHash, std::equal_to<>> FInterned;
    QString FInternCache[64];
};
