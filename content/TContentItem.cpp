/*
 * Holds one post's ID, fields and playout state, and moves them between items and XML. The field
 * objects live on the heap and the sorted list holds pointers to them, so ClearFields has to free
 * them before the list is emptied or refilled. Saving first flattens the fields into plain records
 * and writes those, which lets WriteItem work without an item. Loading reads the same element back
 * and passes each value through AddField, so line breaks are removed there too.
 */
#include "content/TContentItem.h"

#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLValue.h"

#include <QUuid>

#include <stdexcept>

TContentItem::~TContentItem()
{
    ClearFields();
}

void TContentItem::ClearFields()
{
    // The objects are deleted while the list still knows them; after Clear their pointers would be
    // lost.
    for (int i = 0; i < FFields.Count(); ++i)
        delete FFields.GetValueByIndex(i);
    FFields.Clear();
}

void TContentItem::AddField(const QString& Field, const QString& Content, TFieldType ContentType)
{
    QString value = Content;
    // Each character is replaced singly, so the length stays the same: a carriage return plus line
    // feed becomes two spaces.
    value.replace(QChar(10), QChar(' '));
    value.replace(QChar(13), QChar(' '));
    FFields.Add(Field, new TContentField(value, ContentType));
}

TContentField* TContentItem::GetField(const QString& Field) const
{
    // The lookup sorts an unsorted list first; this list is always sorted, so it never changes.
    return const_cast<TFastStringList<TContentField>&>(FFields).GetValueByKey(Field);
}

void TContentItem::GetField(const QString& Field, QString& Value, TFieldType& ValueType) const
{
    if (const TContentField* field = GetField(Field)) {
        Value = field->Value();
        ValueType = field->ValueType();
    } else {
        // Both outputs are reset so that a caller reusing its variables does not see the previous
        // field's value.
        Value.clear();
        ValueType = ftOther;
    }
}

QString TContentItem::GetFieldValue(const QString& Field) const
{
    const TContentField* field = GetField(Field);
    // An absent field and a field with an empty value look alike here; GetField tells them apart.
    return field ? field->Value() : QString();
}

TContentField* TContentItem::GetFieldByIndex(int Index) const
{
    if (Index < 0 || Index >= FFields.Count())
        throw std::out_of_range("TContentItem: field index out of range");
    return FFields.GetValueByIndex(Index);
}

bool TContentItem::GetFieldByIndex(int Index, QString& Field, QString& Value, TFieldType& ValueType) const
{
    // The index is checked by this call before any output is written, so the caller's variables
    // are unchanged when it throws.
    const TContentField* field = GetFieldByIndex(Index);
    Field = FFields.GetKeyByIndex(Index);
    Value = field->Value();
    ValueType = field->ValueType();
    return true;
}

// The text check (FFit, FFitPending) and the picture extensions are not copied, even with
// CopyAllData.
void TContentItem::Assign(const TContentItem& Item, bool CopyAllData)
{
    FPlayCount = Item.FPlayCount;
    FStatus = Item.FStatus;
    FCachedAvatarStatus = Item.FCachedAvatarStatus;
    FCachedAttachmentStatus = Item.FCachedAttachmentStatus;
    FFlags = Item.FFlags;
    FFloated = Item.FFloated;
    FApproval = Item.FApproval;
    FNode = Item.FNode;
    FLastPlayedTicks = Item.FLastPlayedTicks;
    if (CopyAllData)
        AssignContent(Item);
}

void TContentItem::AssignContent(const TContentItem& Item)
{
    // Without this test, ClearFields would delete the very fields that are about to be copied.
    if (&Item == this)
        return;
    FID = Item.FID;
    ClearFields();
    FFields.Reserve(Item.FFields.Count());
    // Backwards, because the list puts a new key before its equals: fields of the same name keep
    // their order.
    for (int i = Item.FFields.Count() - 1; i >= 0; --i) {
        const TContentField* field = Item.FFields.GetValueByIndex(i);
        // Each copy gets its own field object, since both items delete theirs. For two fields
        // named "text" with values 1 and 2, the 2 is added first and the 1 then lands before it.
        FFields.Add(Item.FFields.GetKeyByIndex(i), new TContentField(field->Value(), field->ValueType()));
    }
}

void TContentItem::GenerateRandomID()
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    FID = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString TContentItem::CachedImageStatusText(TCachedImageStatus Status)
{
    switch (Status) {
    case cisCued:
        return QStringLiteral("Cued");
    case cisDownloading:
        return QStringLiteral("Downloading");
    case cisReady:
        return QStringLiteral("Ready");
    case cisError:
        return QStringLiteral("Error");
    case cisNone:
        break;
    }
    return QString();
}

namespace {
// Closes the elements a writer opened, also when writing throws half-way.
class TElementCloser {
public:
    explicit TElementCloser(TXMLUnicode& Xml)
        : FXml(Xml)
    {
    }
    ~TElementCloser()
    {
        // Closes as many elements as were opened, innermost first.
        while (FOpen-- > 0)
            FXml.CloseElement();
    }
    void Open(const QString& Name)
    {
        FXml.CreateElement(Name);
        // Counted only after the element was created, so one whose creation throws is not closed.
        ++FOpen;
    }

private:
    TXMLUnicode& FXml;
    int FOpen = 0;
};
} // namespace

void TContentItem::SaveToXML(TXMLUnicode& Xml) const
{
    std::vector<TStoredField> fields;
    fields.reserve(size_t(FFields.Count()));
    AppendStoredFields(fields);
    WriteItem(Xml, FID, FPlayCount, FFloated, fields);
}

void TContentItem::AppendStoredFields(std::vector<TStoredField>& Fields) const
{
    for (int i = 0; i < FFields.Count(); ++i) {
        const TContentField* field = FFields.GetValueByIndex(i);
        Fields.push_back({ FFields.GetKeyByIndex(i), field->Value(), field->ValueType() });
    }
}

void TContentItem::WriteItem(TXMLUnicode& Xml, const QString& ID, int32_t PlayCount, bool Floated,
    std::span<const TStoredField> Fields)
{
    TElementCloser elements(Xml);
    elements.Open(QStringLiteral("item"));
    Xml.AddAttrib(QStringLiteral("id"), ID);
    // Leaves: a list's file is written while it is built, and these go straight out.
    Xml.WriteLeaf(QStringLiteral("playcount"), {}, TXMLValue::FormatInteger(PlayCount));
    Xml.WriteLeaf(QStringLiteral("floated"), {}, TXMLValue::FormatBool(Floated));
    // Opened after the play count and floated flag, because LoadFromXML looks for those directly
    // under "item". Both open elements are closed when the function ends.
    elements.Open(QStringLiteral("fields"));
    const QString name = QStringLiteral("name"), value = QStringLiteral("value");
    // The type is stored as its enumerator's number, from 0 for ftText to 4 for ftOther, so
    // reordering TFieldType would change the meaning of existing files.
    const QString type = QStringLiteral("type");
    for (const TStoredField& field : Fields)
        Xml.WriteLeaf(QStringLiteral("field"),
            { { name, field.Name }, { value, field.Value }, { type, TXMLValue::FormatInteger(field.Type) } });
}

void TContentItem::LoadFromXML(TXMLUnicode& Xml)
{
    // MoveTo and Next below shift the reader; the bookmark brings it back to the "item" element.
    Xml.PushBookMark();
    FID = Xml.GetAttrib(QStringLiteral("id")).AsString();
    FPlayCount = Xml.TextByName(QStringLiteral("playcount")).AsInteger(0);
    FFloated = Xml.TextByName(QStringLiteral("floated")).AsBool(false);
    if (Xml.MoveTo(QStringLiteral("fields"))) {
        // Fields already held are not cleared, so the room reserved covers both them and the new
        // ones.
        FFields.Reserve(FFields.Count() + Xml.Current()->ChildCount());
        while (Xml.Next(QStringLiteral("field"))) {
            // A missing type reads as 0, which is ftText. A 2 becomes ftImage, while 7 or -1 falls
            // outside the range and becomes ftOther.
            const qint32 type = Xml.GetAttrib(QStringLiteral("type")).AsInteger(0);
            // A type this program does not know is kept but never shown.
            AddField(Xml.GetAttrib(QStringLiteral("name")).AsString(),
                Xml.GetAttrib(QStringLiteral("value")).AsString(),
                type >= ftText && type <= ftOther ? TFieldType(type) : ftOther);
        }
    }
    Xml.PopBookMark();
}
