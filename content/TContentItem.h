#pragma once
#include "foundation/TFastStringList.h"

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TItemFit;
class TXMLUnicode;

enum TContentStatus : uint8_t { csIdle, csOnAir, csCued, csUpNext };
enum TCachedImageType : uint8_t { citAvatar, citAttachment };
enum TCachedImageStatus : uint8_t { cisNone, cisCued, cisDownloading, cisReady, cisError };
enum TFieldType : uint8_t { ftText, ftNumber, ftImage, ftVideo, ftOther };
// The operator's decision about an item. A source that requires approval chooses only approved
// items; no automatic choice takes a rejected one.
enum TApproval : uint8_t { apApproved, apPending, apRejected };

// The field names that feeds write and scenes, the rundown and the exports read.
inline constexpr QLatin1String fnScreenName("screenname");
inline constexpr QLatin1String fnName("name");
inline constexpr QLatin1String fnText("text");
inline constexpr QLatin1String fnLocation("location");
inline constexpr QLatin1String fnAvatar("avatar");
inline constexpr QLatin1String fnAttachment("attachment");
inline constexpr QLatin1String fnSource("source");

// One named value of an item.
class TContentField {
public:
    TContentField() = default;
    TContentField(const QString& Value, TFieldType ValueType)
        : FValue(Value)
        , FValueType(ValueType)
    {
    }

    const QString& Value() const { return FValue; }
    void SetValue(const QString& Value) { FValue = Value; }
    TFieldType ValueType() const { return FValueType; }

private:
    QString FValue;
    TFieldType FValueType = ftText;
};

// One field as the list files store it.
struct TStoredField {
    QString Name;
    QString Value;
    TFieldType Type;
};

// One post: an ID, named fields kept in case-insensitive alphabetical order of their names, and
// the playout state. Not thread-safe: its data source's lock guards it.
class TContentItem {
public:
    TContentItem() = default;
    virtual ~TContentItem();
    TContentItem(const TContentItem&) = delete;
    TContentItem& operator=(const TContentItem&) = delete;

    // Adds a field (a second one when the name exists); line feeds and carriage returns in Content
    // become spaces, so a value never holds a line break.
    void AddField(const QString& Field, const QString& Content, TFieldType ContentType);
    // The field of that name (letter case ignored), or nullptr.
    TContentField* GetField(const QString& Field) const;
    // Its value and type; an absent field gives the empty text and ftOther.
    void GetField(const QString& Field, QString& Value, TFieldType& ValueType) const;
    // The value, or the empty text when the field is absent.
    QString GetFieldValue(const QString& Field) const;
    // The field at Index of the sorted list; throws std::out_of_range outside 0 .. FieldCount() - 1.
    TContentField* GetFieldByIndex(int Index) const;
    // The same with the field's name; true, or std::out_of_range outside the list.
    bool GetFieldByIndex(int Index, QString& Field, QString& Value, TFieldType& ValueType) const;
    int FieldCount() const { return FFields.Count(); }

    // Copies the playout state (play count, status, picture statuses, flags, floated, approval, row, tick);
    // with CopyAllData also the ID and fields (AssignContent).
    void Assign(const TContentItem& Item, bool CopyAllData);
    // Replaces ID and fields with copies of Item's; the playout state stays.
    void AssignContent(const TContentItem& Item);
    // Sets ID to a new GUID in registry form: "{" 8-4-4-4-12 upper-case hex digits "}".
    void GenerateRandomID();

    // True when the avatar has been downloaded.
    bool IsImageReady() const { return FCachedAvatarStatus == cisReady; }
    // True when the attachment has been downloaded or was never requested.
    bool IsAttachmentReady() const
    {
        return FCachedAttachmentStatus == cisReady || FCachedAttachmentStatus == cisNone;
    }

    // Writes the "item" element at the writer's position; the elements are closed also when
    // writing throws.
    void SaveToXML(TXMLUnicode& Xml) const;
    // Writes the "item" element of these stored values, as SaveToXML writes an item.
    static void WriteItem(TXMLUnicode& Xml, const QString& ID, int32_t PlayCount, bool Floated,
        std::span<const TStoredField> Fields);
    // Appends the fields as they are stored, in the item's order; the texts are shared, not copied.
    void AppendStoredFields(std::vector<TStoredField>& Fields) const;
    // Reads ID, play count, floated flag and fields from the "item" element at the reader's
    // position, which it leaves where it was; absent or malformed values give 0, false or "".
    void LoadFromXML(TXMLUnicode& Xml);

    QString ID() const { return FID; }
    void SetID(const QString& Value) { FID = Value; }
    int32_t PlayCount() const { return FPlayCount; }
    void SetPlayCount(int32_t Value) { FPlayCount = Value; }
    TContentStatus Status() const { return FStatus; }
    void SetStatus(TContentStatus Value) { FStatus = Value; }
    uint32_t Flags() const { return FFlags; }
    void SetFlags(uint32_t Value) { FFlags = Value; }
    uint32_t LastPlayedTicks() const { return FLastPlayedTicks; }
    void SetLastPlayedTicks(uint32_t Value) { FLastPlayedTicks = Value; }
    bool Floated() const { return FFloated; }
    void SetFloated(bool Value) { FFloated = Value; }
    // Not stored with the item: the moderation keeps the decisions by item ID.
    TApproval Approval() const { return FApproval; }
    void SetApproval(TApproval Value) { FApproval = Value; }
    // Not stored: the last check of the texts against the source's scene; nullptr before the first.
    const std::shared_ptr<const TItemFit>& Fit() const { return FFit; }
    void SetFit(std::shared_ptr<const TItemFit> Value) { FFit = std::move(Value); }
    // The key of the check under way, 0 when none is.
    quint64 FitPending() const { return FFitPending; }
    void SetFitPending(quint64 Value) { FFitPending = Value; }
    TCachedImageStatus CachedAvatarStatus() const { return FCachedAvatarStatus; }
    void SetCachedAvatarStatus(TCachedImageStatus Value) { FCachedAvatarStatus = Value; }
    TCachedImageStatus CachedAttachmentStatus() const { return FCachedAttachmentStatus; }
    void SetCachedAttachmentStatus(TCachedImageStatus Value) { FCachedAttachmentStatus = Value; }
    // The row of the rundown that shows the item; nullptr when none.
    void* Node() const { return FNode; }
    void SetNode(void* Value) { FNode = Value; }
    QString AttachmentExtension() const { return FAttachmentExtension; }
    void SetAttachmentExtension(const QString& Value) { FAttachmentExtension = Value; }
    QString AvatarExtension() const { return FAvatarExtension; }
    void SetAvatarExtension(const QString& Value) { FAvatarExtension = Value; }

    // The picture states as the rundown shows them: "" for cisNone, else "Cued", "Downloading",
    // "Ready" or "Error".
    QString AvatarStatus() const { return CachedImageStatusText(FCachedAvatarStatus); }
    QString AttachmentStatus() const { return CachedImageStatusText(FCachedAttachmentStatus); }
    static QString CachedImageStatusText(TCachedImageStatus Status);

private:
    void ClearFields();

    QString FID;
    // Owns its values.
    TFastStringList<TContentField> FFields;
    int32_t FPlayCount = 0;
    TContentStatus FStatus = csIdle;
    uint32_t FFlags = 0;
    uint32_t FLastPlayedTicks = 0;
    bool FFloated = false;
    TApproval FApproval = apApproved;
    std::shared_ptr<const TItemFit> FFit;
    quint64 FFitPending = 0;
    TCachedImageStatus FCachedAvatarStatus = cisNone;
    TCachedImageStatus FCachedAttachmentStatus = cisNone;
    void* FNode = nullptr;
    QString FAttachmentExtension;
    QString FAvatarExtension;
};
