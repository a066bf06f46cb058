/*
 * Checks how a content item keeps its named fields, copies itself and passes through XML. Fields
 * go in with AddField and come back by index or by name; copies are made with AssignContent or
 * Assign, which treat content (ID and fields) and playout state separately. The XML tests write an
 * item to bytes with Serialise and feed text back through LoadItem, so they cover the writer, the
 * reader and the defaults for damaged input. Each test builds its own items and shares nothing
 * with the others.
 */
#include "content/TContentItem.h"
#include "foundation/TXMLUnicode.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Lists names by index, so a name held twice appears twice. Value and type are fetched only
// because this overload requires them.
QStringList FieldNames(const TContentItem& Item)
{
    QStringList names;
    for (int i = 0; i < Item.FieldCount(); ++i) {
        QString name, value;
        TFieldType type;
        Item.GetFieldByIndex(i, name, value, type);
        names << name;
    }
    return names;
}

QByteArray Serialise(const TContentItem& Item)
{
    TXMLUnicode xml;
    // Without the doctype the output starts at the item element, which the layout test compares
    // literally.
    xml.SetWriteDocType(false);
    Item.SaveToXML(xml);
    QByteArray out;
    xml.SaveToString(out);
    return out;
}

// Loads Text and runs LoadFromXML on its root element, which must be an "item".
void LoadItem(TContentItem& Item, const QString& Text)
{
    TXMLUnicode xml;
    xml.LoadFromString(Text);
    // A failed ASSERT returns from this helper only; the calling test runs on with Item as it was.
    ASSERT_TRUE(xml.SetRoot());
    Item.LoadFromXML(xml);
    EXPECT_EQ(xml.Current(), xml.Root()) << "the reader's position must not move";
}

} // namespace

TEST(ContentItem, FieldsEnumerateInCaseInsensitiveOrderAndLookUpIgnoringCase)
{
    TContentItem item;
    item.AddField("text", "hello", ftText);
    item.AddField("Name", "Ann", ftText);
    item.AddField("avatar", "http://x/a.jpg", ftImage);
    // A plain character-code sort would put "Name" first, since 'N' (78) comes before 'a' (97).
    EXPECT_EQ(FieldNames(item), QStringList({ "avatar", "Name", "text" }));
    EXPECT_EQ(item.GetFieldValue("TEXT"), "hello");
    EXPECT_EQ(item.GetFieldValue(fnName), "Ann");

    QString value;
    // Starts as ftText so that the ftOther below proves a failed lookup writes to the variable.
    TFieldType type = ftText;
    item.GetField("missing", value, type);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(type, ftOther);
    EXPECT_EQ(item.GetField("missing"), nullptr);
    EXPECT_EQ(item.GetFieldValue("missing"), "");
    // Three fields make 0 to 2 the valid range, so 3 is the first index past the end.
    EXPECT_THROW(item.GetFieldByIndex(3), std::out_of_range);
    EXPECT_THROW(item.GetFieldByIndex(-1), std::out_of_range);
}

TEST(ContentItem, AddFieldFlattensLineBreaksAndKeepsDuplicates)
{
    TContentItem item;
    item.AddField("text", QString("a") + QChar(13) + QChar(10) + "b" + QChar(10) + "c" + QChar(13), ftText);
    // Each CR and each LF turns into its own space: the CR LF pair after "a" gives two, the last
    // CR a trailing one.
    EXPECT_EQ(item.GetFieldValue("text"), "a  b c ");
    // Lookup would treat "TEXT" and "text" as one name, yet AddField appends instead of replacing.
    item.AddField("TEXT", "second", ftText);
    EXPECT_EQ(item.FieldCount(), 2);
}

TEST(ContentItem, AssignContentReplacesFieldsButKeepsPlayoutState)
{
    TContentItem source;
    source.SetID("src");
    source.AddField("text", "new", ftText);
    source.AddField("dup", "first", ftText);
    // The two "dup" fields differ in value and type, so a copy that swapped them would be noticed.
    source.AddField("dup", "second", ftNumber);

    TContentItem target;
    target.SetID("old");
    target.SetPlayCount(5);
    target.SetStatus(csCued);
    target.SetCachedAvatarStatus(cisReady);
    target.SetAvatarExtension(".jpg");
    // Exists in the target only; its absence afterwards shows that the fields are replaced, not
    // merged.
    target.AddField("location", "gone", ftText);
    target.AssignContent(source);

    EXPECT_EQ(target.ID(), "src");
    EXPECT_EQ(target.PlayCount(), 5);
    EXPECT_EQ(target.Status(), csCued);
    EXPECT_EQ(target.CachedAvatarStatus(), cisReady);
    EXPECT_EQ(target.AvatarExtension(), ".jpg");
    EXPECT_EQ(target.GetField("location"), nullptr);
    // Fields of one name keep their order in the copy.
    ASSERT_EQ(FieldNames(target), FieldNames(source));
    // Compared by index because a lookup by name cannot tell the two "dup" fields apart.
    for (int i = 0; i < source.FieldCount(); ++i) {
        EXPECT_EQ(target.GetFieldByIndex(i)->Value(), source.GetFieldByIndex(i)->Value());
        EXPECT_EQ(target.GetFieldByIndex(i)->ValueType(), source.GetFieldByIndex(i)->ValueType());
    }
}

TEST(ContentItem, AssignCopiesStateAndContentOnlyWhenAsked)
{
    TContentItem source;
    source.SetID("src");
    source.AddField("text", "t", ftText);
    source.SetPlayCount(3);
    source.SetStatus(csOnAir);
    source.SetFlags(7);
    source.SetFloated(true);
    source.SetLastPlayedTicks(1234);
    source.SetCachedAttachmentStatus(cisError);
    int row = 0;
    // Only the address matters here: the copy must carry the same pointer.
    source.SetNode(&row);

    TContentItem stateOnly;
    // With false, the playout state is copied while ID and fields stay as they were, here empty.
    stateOnly.Assign(source, false);
    EXPECT_EQ(stateOnly.PlayCount(), 3);
    EXPECT_EQ(stateOnly.Status(), csOnAir);
    EXPECT_EQ(stateOnly.Flags(), 7u);
    EXPECT_TRUE(stateOnly.Floated());
    EXPECT_EQ(stateOnly.LastPlayedTicks(), 1234u);
    EXPECT_EQ(stateOnly.CachedAttachmentStatus(), cisError);
    EXPECT_EQ(stateOnly.Node(), &row);
    EXPECT_EQ(stateOnly.ID(), "");
    EXPECT_EQ(stateOnly.FieldCount(), 0);

    TContentItem all;
    all.Assign(source, true);
    EXPECT_EQ(all.ID(), "src");
    EXPECT_EQ(all.GetFieldValue("text"), "t");
}

TEST(ContentItem, ReadinessAndStatusTexts)
{
    TContentItem item;
    // A status of none counts as not ready for the picture but as ready for the attachment.
    EXPECT_FALSE(item.IsImageReady());
    EXPECT_TRUE(item.IsAttachmentReady());
    EXPECT_EQ(item.AvatarStatus(), "");
    item.SetCachedAttachmentStatus(cisDownloading);
    EXPECT_FALSE(item.IsAttachmentReady());
    EXPECT_EQ(item.AttachmentStatus(), "Downloading");
    item.SetCachedAvatarStatus(cisReady);
    EXPECT_TRUE(item.IsImageReady());
    // Indexed by the enum's numeric value, so a new or reordered status needs the same change in
    // this list.
    const QStringList texts { "", "Cued", "Downloading", "Ready", "Error" };
    for (int status = cisNone; status <= cisError; ++status)
        EXPECT_EQ(TContentItem::CachedImageStatusText(TCachedImageStatus(status)), texts[status]);
}

TEST(ContentItem, RandomIDsAreRegistryFormAndDistinct)
{
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        TContentItem item;
        item.GenerateRandomID();
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(item.ID().size(), 38);
        EXPECT_TRUE(form.match(item.ID()).hasMatch()) << item.ID().toStdString();
        seen.insert(item.ID());
    }
    // The set drops repeats, so a size of 200 means that no ID came up twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(ContentItem, XmlElementHasTheFileLayout)
{
    TContentItem item;
    item.SetID("42");
    item.SetPlayCount(3);
    item.SetFloated(true);
    item.SetStatus(csOnAir);
    item.AddField("text", "a<b & \"c\"", ftText);
    item.AddField("avatar", "http://x/a.jpg", ftImage);
    // The avatar field comes first although it was added last, because fields are written in their
    // sorted order. The on-air status leaves no element, and type holds the enum's number.
    EXPECT_EQ(Serialise(item).trimmed(),
        "<item id=\"42\">\r\n"
        "<playcount>3</playcount>\r\n"
        "<floated>1</floated>\r\n"
        "<fields>\r\n"
        "<field name=\"avatar\" value=\"http://x/a.jpg\" type=\"2\"/>\r\n"
        "<field name=\"text\" value=\"a&lt;b &amp; &quot;c&quot;\" type=\"0\"/>\r\n"
        "</fields>\r\n"
        "</item>");
}

TEST(ContentItem, XmlRoundTripKeepsContentAndStartsPlayoutAfresh)
{
    TContentItem item;
    item.SetID("{ID with <odd> chars}");
    item.SetPlayCount(12);
    item.SetFloated(true);
    item.SetStatus(csCued);
    item.SetCachedAvatarStatus(cisReady);
    // AddField has already flattened the line break, so the round trip compares the text with two
    // spaces.
    item.AddField("text", "line one\r\nline two", ftText);
    item.AddField("Name", "Ünïcödé 😀", ftText);
    item.AddField("count", "5", ftNumber);
    item.AddField("clip", "v.mp4", ftVideo);
    item.AddField("misc", "", ftOther);

    TContentItem loaded;
    LoadItem(loaded, QString::fromUtf8(Serialise(item)));
    EXPECT_EQ(loaded.ID(), item.ID());
    EXPECT_EQ(loaded.PlayCount(), 12);
    EXPECT_TRUE(loaded.Floated());
    // Neither status is stored in the XML, so a loaded item starts idle and with no picture
    // cached.
    EXPECT_EQ(loaded.Status(), csIdle);
    EXPECT_EQ(loaded.CachedAvatarStatus(), cisNone);
    ASSERT_EQ(FieldNames(loaded), FieldNames(item));
    for (int i = 0; i < item.FieldCount(); ++i) {
        EXPECT_EQ(loaded.GetFieldByIndex(i)->Value(), item.GetFieldByIndex(i)->Value());
        EXPECT_EQ(loaded.GetFieldByIndex(i)->ValueType(), item.GetFieldByIndex(i)->ValueType());
    }
    // Comparing the bytes also catches differences that the getters above do not look at.
    EXPECT_EQ(Serialise(loaded), Serialise(item));
}

TEST(ContentItem, LoadingFallsBackToDefaults)
{
    struct TCase {
        const char* Xml;
        const char* ID;
        int PlayCount;
        bool Floated;
        int Fields;
    };
    // An unreadable count becomes 0, "true" does not count as floated while "1" does, and blanks
    // around a number are ignored. A field without a name or with an unreadable type still counts,
    // hence 2 in the last row.
    const TCase cases[] = {
        { "<item/>", "", 0, false, 0 },
        { "<item id=\"7\"><playcount>x</playcount><floated>true</floated></item>", "7", 0, false, 0 },
        { "<item id=\"7\"><playcount> 4 </playcount><floated>1</floated><fields/></item>", "7", 4, true, 0 },
        { "<item><fields><field/><field name=\"n\" type=\"q\"/></fields></item>", "", 0, false, 2 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        TContentItem item;
        LoadItem(item, QString::fromUtf8(c.Xml));
        EXPECT_EQ(item.ID(), c.ID);
        EXPECT_EQ(item.PlayCount(), c.PlayCount);
        EXPECT_EQ(item.Floated(), c.Floated);
        EXPECT_EQ(item.FieldCount(), c.Fields);
    }
    TContentItem item;
    LoadItem(item,
        "<item><fields><field name=\"n\" type=\"q\"/><field name=\"t\" value=\"v\" type=\"9\"/>"
        "</fields></item>");
    // An unreadable type falls back to ftText, whereas a number outside the known types, such as
    // 9, becomes ftOther.
    EXPECT_EQ(item.GetField("n")->ValueType(), ftText);
    EXPECT_EQ(item.GetField("n")->Value(), "");
    EXPECT_EQ(item.GetField("t")->ValueType(), ftOther);
}

TEST(ContentItem, LoadingAddsToExistingFieldsAndFlattensLineBreaks)
{
    TContentItem item;
    item.AddField("keep", "k", ftText);
    // Character references are needed: an XML parser turns literal line breaks in an attribute
    // into spaces by itself, which would hide whether loading flattens them.
    LoadItem(item, "<item><fields><field name=\"text\" value=\"a&#13;&#10;b\" type=\"0\"/></fields></item>");
    EXPECT_EQ(item.GetFieldValue("keep"), "k");
    EXPECT_EQ(item.GetFieldValue("text"), "a  b");
}
