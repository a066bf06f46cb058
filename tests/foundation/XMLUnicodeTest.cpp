/*
 * Checks TXMLUnicode, an XML document that serves as writer, loader and reader around one cursor,
 * the current element. Writing calls add below the cursor and CloseElement moves it up; reading
 * calls move it or look up children and attributes of the element it stands on, and bookmarks save
 * and restore it. The loader keeps its parse state between calls, so a document may arrive in
 * pieces. Expected results are exact bytes for the writer and XMLDump pictures for the loader. The
 * file tests cover saving as a whole, saving while the document is being built, and what remains
 * after a failure.
 */
#include "foundation/TXMLUnicode.h"
#include "tests/foundation/XMLDump.h"
#include "tests/support/TempAppFolder.h"

#include <QBuffer>
#include <QDir>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Expects the save to succeed, so callers can compare the bytes directly without checking for an
// error.
QByteArray Saved(TXMLUnicode& Xml)
{
    QByteArray bytes;
    EXPECT_TRUE(Xml.SaveToString(bytes));
    return bytes;
}

// Returns the picture of the tree even after a failed load, since part of it may have been built;
// pass Ok where the result of the load matters.
std::string Parsed(const QByteArray& Bytes, bool* Ok = nullptr)
{
    TXMLUnicode xml;
    const bool r = xml.LoadFromBuffer(Bytes.constData(), Bytes.size());
    if (Ok)
        *Ok = r;
    return XMLDump(xml.Root());
}

// A device whose writes fail after Limit bytes, like a full disk.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(qint64 Limit)
        : FLimit(Limit)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A block that would cross the limit is refused whole and not counted, and -1 reports the
    // error to the caller. The error text set here is what the document must later hand on through
    // LastError.
    qint64 writeData(const char*, qint64 Len) override
    {
        if (FWritten + Len > FLimit) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        FWritten += Len;
        return Len;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

} // namespace

TEST(XMLUnicodeWriter, ExampleDocumentByteForByte)
{
    // An element with children but no text gets a line break after its start tag and after each
    // child, while a leaf such as item stays on one line. Nothing follows the last end tag.
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("playlists"));
    xml.CreateElement(QStringLiteral("playlist"));
    xml.AddAttrib(QStringLiteral("name"), "A&B");
    xml.WriteElement(QStringLiteral("item"), "x<y");
    xml.CloseElement();
    xml.CloseElement();
    EXPECT_EQ(Saved(xml),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<playlists>\r\n"
                   "<playlist name=\"A&amp;B\">\r\n"
                   "<item>x&lt;y</item>\r\n"
                   "</playlist>\r\n"
                   "</playlists>"));
    // Saving twice gives the same bytes.
    EXPECT_EQ(Saved(xml), Saved(xml));
}

TEST(XMLUnicodeWriter, LayoutRules)
{
    // Each row builds a document from nothing and states its exact bytes. Most rows switch the
    // declaration off, so that only the layout under test remains in the expected text.
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
        QByteArray Expected;
    } cases[] = {
        { "empty document", [](TXMLUnicode&) {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" },
        { "empty document, no declaration", [](TXMLUnicode& X) { X.SetWriteDocType(false); }, "" },
        { "childless with attributes",
            [](TXMLUnicode& X) {
                X.SetWriteDocType(false);
                X.CreateElement(QStringLiteral("item"));
                X.AddAttrib(QStringLiteral("a"), 1);
                X.AddAttrib(QStringLiteral("b"), 2);
            },
            "<item a=\"1\" b=\"2\"/>" },
        { "text comes after the children, no line breaks then",
            [](TXMLUnicode& X) {
                X.SetWriteDocType(false);
                // The text "t" is set before the children are added, yet it is written behind
                // them. Having text also turns off the line breaks, as they would become part of
                // the content.
                X.CreateElement(QStringLiteral("a"), QStringLiteral("t"));
                X.WriteElement(QStringLiteral("b"), "1");
                X.WriteElement(QStringLiteral("c"), QString());
            },
            "<a><b>1</b><c/>t</a>" },
        { "duplicate attributes both written",
            [](TXMLUnicode& X) {
                X.SetWriteDocType(false);
                X.CreateElement(QStringLiteral("e"));
                X.AddAttrib(QStringLiteral("n"), "1");
                X.AddAttrib(QStringLiteral("n"), "2");
            },
            "<e n=\"1\" n=\"2\"/>" },
        { "CDATA written unescaped",
            [](TXMLUnicode& X) {
                X.SetWriteDocType(false);
                X.CreateElement(QStringLiteral("d"));
                // The CDATA section is a child of its own, so the parent is laid out with line
                // breaks like any other container.
                X.WriteCDATAElement(QStringLiteral("x < y & z"));
            },
            "<d>\r\n<![CDATA[x < y & z]]>\r\n</d>" },
        { "own declaration values",
            [](TXMLUnicode& X) {
                X.DocType().dtVersion = QStringLiteral("1.1");
                X.CreateElement(QStringLiteral("r"));
            },
            "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\r\n<r/>" },
        { "typed writers",
            [](TXMLUnicode& X) {
                X.SetWriteDocType(false);
                X.CreateElement(QStringLiteral("v"));
                X.WriteElement(QStringLiteral("i"), qint32(-5));
                // The explicit types pick the overload. 4000000000 is above the signed 32-bit
                // maximum of 2147483647, so a signed path would print a negative number.
                X.WriteElement(QStringLiteral("c"), quint32(4000000000u));
                X.WriteElement(QStringLiteral("w"), quint16(65535));
                X.WriteElement(QStringLiteral("l"), qint64(-9000000000));
                X.WriteElement(QStringLiteral("b"), true);
                X.WriteElement(QStringLiteral("f"), 4.5);
                // The last argument is the number of digits: 0xBEEF has four and is padded with
                // zeros to 00BEEF.
                X.WriteElementHex(QStringLiteral("h"), 0xBEEF, 6);
                X.WriteElement(
                    QStringLiteral("g"), QUuid::fromString(u"{6b29fc40-ca47-1067-b31d-00dd010662da}"));
            },
            "<v>\r\n<i>-5</i>\r\n<c>4000000000</c>\r\n<w>65535</w>\r\n<l>-9000000000</l>\r\n<b>1</b>\r\n"
            "<f>4.5</f>\r\n<h>00BEEF</h>\r\n<g>{6B29FC40-CA47-1067-B31D-00DD010662DA}</g>\r\n</v>" },
    };
    for (const TCase& c : cases) {
        TXMLUnicode xml;
        c.Build(xml);
        EXPECT_EQ(Saved(xml), c.Expected) << c.What;
    }
}

TEST(XMLUnicodeWriter, EscapingRoundTrip)
{
    // The text already holds "&amp;", whose "&" must be escaped again to "&amp;amp;". If it were
    // passed through, loading would turn it into a plain "&" and the text would not come back
    // unchanged.
    const QString nasty = QStringLiteral("& < > \" ' &amp; \u00E9");
    TXMLUnicode xml;
    xml.SetWriteDocType(false);
    xml.CreateElement(QStringLiteral("e"), nasty);
    xml.AddAttrib(QStringLiteral("a"), nasty);
    const QByteArray bytes = Saved(xml);
    EXPECT_EQ(bytes,
        QByteArray("<e a=\"&amp; &lt; &gt; &quot; &apos; &amp;amp; \xC3\xA9\">"
                   "&amp; &lt; &gt; &quot; &apos; &amp;amp; \xC3\xA9</e>"));
    TXMLUnicode back;
    ASSERT_TRUE(back.LoadFromBuffer(bytes.constData(), bytes.size()));
    EXPECT_EQ(back.GetText().Value(), nasty);
    EXPECT_EQ(back.GetAttrib(QStringLiteral("a")).Value(), nasty);
}

TEST(XMLUnicodeWriter, ExtendedFormat)
{
    // Numbers keep 15 significant digits, so 0.1 + 0.2 becomes 0.3 rather than
    // 0.30000000000000004. The plain form is used for 0.00001 and for 123456789012345, while
    // 2.5E-6 and 1E15 take an exponent. Reading back is compared with the written text instead of
    // the original value, because a third does not survive the cut to 15 digits.
    struct TCase {
        double Value;
        const char* Text;
    } cases[] = {
        { 0, "0" },
        { 4.5, "4.5" },
        { -4.5, "-4.5" },
        { 1E20, "1E20" },
        { 1.5E-7, "1.5E-7" },
        { 0.00001, "0.00001" },
        { 0.000015, "0.000015" },
        { 100, "100" },
        { 0.1, "0.1" },
        { 1.0 / 3, "0.333333333333333" },
        { 123456789012345.0, "123456789012345" },
        { 1E15, "1E15" },
        { 2.5E-6, "2.5E-6" },
        { -1E-10, "-1E-10" },
        { 1234.5678, "1234.5678" },
        { 0.1 + 0.2, "0.3" },
    };
    for (const TCase& c : cases) {
        TXMLUnicode xml;
        xml.CreateElement(QStringLiteral("r"));
        xml.WriteElement(QStringLiteral("f"), c.Value);
        EXPECT_EQ(xml.TextByName(QStringLiteral("f")).Value().toStdString(), c.Text) << c.Value;
        // The reader takes back what the writer wrote.
        EXPECT_DOUBLE_EQ(xml.TextByName(QStringLiteral("f")).AsFloat(-1), std::stod(c.Text)) << c.Text;
    }
}

TEST(XMLUnicodeLoader, LoadAndSaveMovesContainerLineBreaksIntoText)
{
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("playlists"));
    xml.CreateElement(QStringLiteral("playlist"));
    xml.WriteElement(QStringLiteral("item"), "1");
    xml.WriteElement(QStringLiteral("item"), "2");
    // The layout puts three line breaks directly inside playlist (after its start tag and after
    // each item) and two inside playlists. The loader collects them as the text of those elements.
    // On the next save that text goes behind the children and stops the layout line breaks, which
    // is why three and two breaks appear together before the end tags.
    const QByteArray first = Saved(xml);
    TXMLUnicode back;
    ASSERT_TRUE(back.LoadFromBuffer(first.constData(), first.size()));
    EXPECT_TRUE(back.Eof());
    EXPECT_EQ(back.Current(), back.Root());
    EXPECT_EQ(Saved(back),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<playlists><playlist><item>1</item><item>2</item>\r\n\r\n\r\n</playlist>"
                   "\r\n\r\n</playlists>"));
    // The line breaks read as empty text.
    EXPECT_EQ(back.GetText().AsString(QStringLiteral("d")), QStringLiteral("d"));
}

TEST(XMLUnicodeLoader, EntityDecoding)
{
    // Decoding runs once, so "&amp;lt;" gives "&lt;". A name that is unknown, in the wrong case or
    // without its semicolon stays as written, and in "&a&amp;" the second "&" starts afresh while
    // "&a" is kept. Numbers are cut to 16 bits: 65601 is 65536 + 65, which gives "A".
    struct TCase {
        const char* Text;
        const char16_t* Decoded;
    } cases[] = {
        { "&eacute;", u"\u00E9" },
        { "&#233;", u"\u00E9" },
        { "&#xE9;", u"\u00E9" },
        { "&#XE9;", u"\u00E9" },
        { "&#$E9;", u"\u00E9" },
        { "&bogus;", u"&bogus;" },
        { "&#zz;", u"&#zz;" },
        { "a & b", u"a & b" },
        { "&;", u"&;" },
        { "x&amp", u"x&amp" },
        { "&a&amp;", u"&a&" },
        { "&amp;lt;", u"&lt;" },
        { "&apos;&quot;", u"'\"" },
        { "&EACUTE;", u"&EACUTE;" },
        { "&#65601;", u"A" },
        { "&euro;1", u"\u20AC1" },
    };
    for (const TCase& c : cases) {
        TXMLUnicode xml;
        // The same text is used as attribute and as content, since both go through the decoding.
        const QByteArray doc = QByteArray("<r a=\"") + c.Text + "\">" + c.Text + "</r>";
        ASSERT_TRUE(xml.LoadFromBuffer(doc.constData(), doc.size()));
        EXPECT_EQ(xml.GetText().Value(), QString::fromUtf16(c.Decoded)) << c.Text;
        EXPECT_EQ(xml.GetAttrib(QStringLiteral("a")).Value(), QString::fromUtf16(c.Decoded)) << c.Text;
    }
}

TEST(XMLUnicodeLoader, Trees)
{
    // Text around children is joined into one, so "1", "2" and "3" become "123". Only double
    // quotes open an attribute value, and an attribute without a name is dropped, while repeated
    // ones are kept. A tag with an empty name makes no element. Only a space ends the element
    // name, so a tab becomes part of it. Elements after the root's end are added below the root.
    struct TCase {
        const char* Input;
        std::string Tree;
    } cases[] = {
        { "<a><b>1</b><b>2</b></a>", "a(b\"1\" b\"2\")" },
        { "<?xml version=\"1.0\"?>\r\n<a/>", "a" },
        { "<!-- note --><a>x</a>", "a\"x\"" },
        { "<a>x<!-- note -->y</a>", "a\"xy\"" },
        { "<!DOCTYPE a><a>x</a>", "a\"x\"" },
        { "<!DOCTYPE a [<!ENTITY e \"v\">]><a>x</a>", "a\"x\"" },
        { "<desc><![CDATA[x < y & z]]></desc>", "desc(#CDATA\"x < y & z\")" },
        { "<d><![CDATA[a &amp; b]]></d>", "d(#CDATA\"a & b\")" },
        { "<d><![CDATA[x]]]>]]></d>", "d(#CDATA\"x]]]>\")" },
        { "<d>1<![CDATA[c]]>2<e/>3</d>", "d\"123\"(#CDATA\"c\" e)" },
        { "<e a='1' b=\"2\"/>", "e[a=2]" },
        { "<e a='1'/>", "e" },
        { "<e  a = \"1\"  b=\"x>y\" c=\"\" =\"z\"/>", "e[a=1;b=x>y;c=]" },
        { "<e a=\"1\" a=\"2\"/>", "e[a=1;a=2]" },
        { "<a>1 > 2</a>", "a\"1 > 2\"" },
        { "<a><b><c>", "a(b(c))" },
        { "<a></a></a><b/>", "a(b)" },
        { "<a>\r\n  <b/>\r\n</a>  ", "a\"\\r\\n  \\r\\n\"(b)" },
        { "<a\tb=\"1\"/>", "a\tb=\"1\"" },
        { "<a>< ></a>", "a" },
        { "<a>< /></a><b/>", "a(b)" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Parsed(c.Input), c.Tree) << c.Input;
}

TEST(XMLUnicodeLoader, MalformedInputKeepsWhatWasBuilt)
{
    TXMLUnicode unclosed;
    ASSERT_TRUE(unclosed.LoadFromString(u"<a><b><c>text"));
    // Input that stops early is no error: the cursor stays on the innermost open element, and the
    // open count and Eof tell the caller that the document is incomplete.
    EXPECT_EQ(unclosed.Current()->Name(), QStringLiteral("c"));
    EXPECT_EQ(unclosed.ElementsOpen(), 3);
    EXPECT_FALSE(unclosed.Eof());

    bool ok = true;
    // An end tag before there is a root is an error, and loading stops there: the "<b/>" behind it
    // is not added.
    EXPECT_EQ(Parsed("</a><b/>", &ok), "<none>");
    EXPECT_FALSE(ok);

    TXMLUnicode surplus;
    // Once there is a root, surplus end tags are ignored and the cursor does not climb above it.
    ASSERT_TRUE(surplus.LoadFromString(u"<a><b/></a></a></x>"));
    EXPECT_EQ(surplus.Current(), surplus.Root());
    EXPECT_TRUE(surplus.Eof());
}

TEST(XMLUnicodeLoader, ParseStateSurvivesBetweenCalls)
{
    const QString doc = QStringLiteral("<r a=\"x>y\"><![CDATA[p]]]>q]]><!-- c -->t&amp;u<e/></r>");
    TXMLUnicode whole;
    ASSERT_TRUE(whole.LoadFromString(doc));
    // Each split position is tried, so the cut falls inside the tag, the quoted value, the CDATA
    // end, the comment and the entity in turn. The first and last rounds pass an empty piece,
    // which must load successfully and change nothing.
    for (qsizetype split = 0; split <= doc.size(); ++split) {
        TXMLUnicode pieces;
        ASSERT_TRUE(pieces.LoadFromString(QStringView(doc).left(split)));
        ASSERT_TRUE(pieces.LoadFromString(QStringView(doc).mid(split)));
        EXPECT_EQ(XMLDump(pieces.Root()), XMLDump(whole.Root())) << split;
    }
}

TEST(XMLUnicodeLoader, ByteOrderMarksAndForcedEncoding)
{
    const QString doc = QStringLiteral("<r>\u00E9</r>");
    const QByteArray utf8 = doc.toUtf8();
    // Both byte orders are built by hand and therefore without a mark: U+00E9 is E9 00 in le and
    // 00 E9 in be. The rows add a mark where they need one.
    QByteArray le, be;
    for (QChar c : doc) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    using E = QStringConverter::Encoding;
    struct TCase {
        const char* What;
        QByteArray Bytes;
        std::optional<E> Forced;
    } cases[] = {
        { "UTF-8 without mark", utf8, {} },
        { "UTF-8 with mark", "\xEF\xBB\xBF" + utf8, {} },
        { "UTF-16 LE with mark", "\xFF\xFE" + le, {} },
        { "UTF-16 BE with mark", "\xFE\xFF" + be, {} },
        { "forced UTF-8 skips its mark", "\xEF\xBB\xBF" + utf8, E::Utf8 },
        { "forced UTF-16 LE without mark", le, E::Utf16LE },
        { "forced Latin-1", QByteArray("<r>\xE9</r>"), E::Latin1 },
    };
    for (const TCase& c : cases) {
        TXMLUnicode xml;
        xml.SetForcedEncoding(c.Forced);
        ASSERT_TRUE(xml.LoadFromBuffer(c.Bytes.constData(), c.Bytes.size())) << c.What;
        // The tree must match for each encoding, so a mark that was read as a character would show
        // up here.
        EXPECT_EQ(XMLDump(xml.Root()), "r\"\u00E9\"") << c.What;
    }
}

TEST(XMLUnicodeWriter, OutputEncodingAndMark)
{
    TXMLUnicode xml;
    xml.SetWriteDocType(false);
    xml.CreateElement(QStringLiteral("r"), QStringLiteral("\u00E9"));
    xml.SetWriteByteMarker(true);
    EXPECT_EQ(Saved(xml), QByteArray("\xEF\xBB\xBF<r>\xC3\xA9</r>"));
    xml.SetForcedEncoding(QStringConverter::Utf16LE);
    const QByteArray le = Saved(xml);
    // The length is given because the literal contains a zero byte, the high half of "<" in UTF-16
    // LE; without it the array would end there.
    EXPECT_EQ(le.left(4), QByteArray("\xFF\xFE<\0", 4));
    TXMLUnicode back;
    ASSERT_TRUE(back.LoadFromBuffer(le.constData(), le.size()));
    EXPECT_EQ(back.GetText().Value(), QStringLiteral("\u00E9"));

    // No mark when the stream is not at its start.
    QByteArray bytes("x");
    QBuffer buffer(&bytes);
    // Appending behind the "x" puts the stream at position 1, so the mark is left out although it
    // is still switched on.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    xml.SetForcedEncoding(std::nullopt);
    ASSERT_TRUE(xml.SaveToStream(buffer));
    EXPECT_EQ(bytes, QByteArray("x<r>\xC3\xA9</r>"));
}

// The writer encodes UTF-8 and UTF-16 itself, in the same pass as the escaping: every kind of
// character, pairs, lone surrogates and texts longer than its blocks give the bytes QStringEncoder
// gives for the same document text in one piece.
TEST(XMLUnicodeWriter, EncodesAsQStringEncoderDoes)
{
    // Surrogates in each position: a high half before a letter, a low half on its own, a high half
    // before a complete pair, and a low half behind one. The final 0 ends the string for
    // fromUtf16.
    const char16_t lone[] = { 'a', 0xD83D, 'b', 0xDE00, 'c', 0xD83D, 0xD83D, 0xDE00, 0xDE00, 0 };
    // The high half is the last unit of the text, so markup follows it in the document. It must
    // come out as a lone surrogate and not wait for a partner.
    const char16_t highAtEnd[] = { 'x', 0xD83D, 0 };
    const QString texts[] = {
        QStringLiteral("plain ASCII text of more than eight characters"),
        QStringLiteral("& < > \" ' &amp; in every place: &&<<>>\"\"''"),
        QStringLiteral("caf\u00E9 \u00FCber \u20AC5 \u07FF\u0800\uFFFF \U0001F600\U0001F600 "
                       "\u00E9\u00E9\u00E9\u00E9\u00E9"),
        QString::fromUtf16(lone),
        QString::fromUtf16(highAtEnd),
        QString(70000, u'x') + QStringLiteral("\u00E9&"),
        QString(4095, u'y') + QStringLiteral("\U0001F600") + QString(9000, u'&'),
    };
    // "&" is replaced first; done later, it would escape the "&" of the entities inserted by the
    // other replacements.
    const auto escaped = [](QString T) {
        return T.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'>', QStringLiteral("&gt;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'"', QStringLiteral("&quot;"))
            .replace(u'\'', QStringLiteral("&apos;"));
    };
    for (const auto encoding : { QStringConverter::Utf8, QStringConverter::Utf16LE }) {
        // Each text is used as attribute, content and CDATA. In the last one the pair occupies
        // units 4095 and 4096, so it lies across a 4096-unit boundary, and the long run of "&"
        // after it grows fivefold when escaped.
        for (const QString& t : texts) {
            SCOPED_TRACE(t.left(40).toStdString());
            TXMLUnicode xml;
            xml.SetForcedEncoding(encoding);
            xml.CreateElement(QStringLiteral("r\u00E9"));
            xml.AddAttrib(QStringLiteral("a"), t);
            xml.WriteElement(QStringLiteral("c"), t);
            xml.WriteCDATAElement(t);
            xml.WriteElement(QStringLiteral("e"), QString());
            const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r\u00E9 a=\"")
                + escaped(t) + QStringLiteral("\">\r\n<c>") + escaped(t) + QStringLiteral("</c>\r\n<![CDATA[")
                + t + QStringLiteral("]]>\r\n<e/>\r\n</r\u00E9>");
            EXPECT_EQ(Saved(xml), QByteArray(QStringEncoder(encoding).encode(text)));
        }
    }
}

TEST(XMLUnicodeReader, NextIteratesSiblings)
{
    TXMLUnicode xml;
    ASSERT_TRUE(xml.LoadFromString(u"<a><b>1</b><c/><b>2</b></a>"));
    // From the root, the first Next goes down to the first child named b. From there it moves on
    // to the next sibling of that name, passing over c. When there is none, it returns false and
    // the cursor stays on the last match.
    ASSERT_TRUE(xml.SetRoot());
    ASSERT_TRUE(xml.Next(QStringLiteral("b")));
    EXPECT_EQ(xml.GetText().Value(), QStringLiteral("1"));
    ASSERT_TRUE(xml.Next(QStringLiteral("b")));
    EXPECT_EQ(xml.GetText().Value(), QStringLiteral("2"));
    EXPECT_FALSE(xml.Next(QStringLiteral("b")));
    EXPECT_EQ(xml.GetText().Value(), QStringLiteral("2"));
}

TEST(XMLUnicodeReader, MoveToAndTheReadingIdiom)
{
    TXMLUnicode xml;
    ASSERT_TRUE(xml.LoadFromString(u"<root><x><deep>d</deep></x><list><item id=\"1\"><n>a</n></item>"
                                   u"<item id=\"2\"><n>b</n></item></list><deep>top</deep></root>"));
    // Moving to the root's own name stays at the root.
    EXPECT_FALSE(xml.MoveTo(QStringLiteral("root")));
    EXPECT_EQ(xml.Current(), xml.Root());
    // Not recursive: the direct child only; recursive: depth-first, the nested one first.
    ASSERT_TRUE(xml.MoveTo(QStringLiteral("deep")));
    EXPECT_EQ(xml.GetText().Value(), QStringLiteral("top"));
    xml.SetRoot();
    ASSERT_TRUE(xml.MoveTo(QStringLiteral("deep"), true));
    EXPECT_EQ(xml.GetText().Value(), QStringLiteral("d"));
    xml.SetRoot();
    // n exists, but deeper in the tree, so the search for a direct child fails and leaves the
    // cursor where it was.
    EXPECT_FALSE(xml.MoveTo(QStringLiteral("n")));
    EXPECT_EQ(xml.Current(), xml.Root());

    ASSERT_TRUE(xml.MoveTo(QStringLiteral("list")));
    QStringList seen;
    // The reading pattern for lists: the outer bookmark brings the cursor back to list after the
    // loop, as the failing Next leaves it on the last item. The inner one brings it back to the
    // item whatever the body did, because Next carries on from the cursor.
    xml.PushBookMark();
    while (xml.Next(QStringLiteral("item"))) {
        xml.PushBookMark();
        seen << xml.GetAttrib(QStringLiteral("id")).AsString()
                + xml.TextByName(QStringLiteral("n")).AsString();
        EXPECT_TRUE(xml.ElementExists(QStringLiteral("n")));
        EXPECT_FALSE(xml.ElementExists(QStringLiteral("m")));
        xml.PopBookMark();
    }
    xml.PopBookMark();
    EXPECT_EQ(seen, (QStringList { QStringLiteral("1a"), QStringLiteral("2b") }));
    EXPECT_EQ(xml.Current()->Name(), QStringLiteral("list"));
    // Up stops at the root if asked for more levels than there are, and still reports a move;
    // called at the root, it returns false.
    EXPECT_TRUE(xml.Up(5));
    EXPECT_EQ(xml.Current(), xml.Root());
    EXPECT_FALSE(xml.Up());
    xml.PopBookMark(); // empty stack: nothing
    EXPECT_EQ(xml.Current(), xml.Root());
}

TEST(XMLUnicodeReader, MissingItemsReadTheirDefaults)
{
    TXMLUnicode xml;
    ASSERT_TRUE(xml.LoadFromString(u"<r a=\"\"><n></n></r>"));
    // A missing element or attribute gives a placeholder object rather than null, so the typed
    // readers can be called directly and return the default passed to them.
    EXPECT_EQ(xml.TextByName(QStringLiteral("none")).AsInteger(42), 42);
    EXPECT_EQ(xml.GetAttrib(QStringLiteral("none")).AsString(QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(xml.AttribExists(QStringLiteral("none")));
    EXPECT_TRUE(xml.AttribExists(QStringLiteral("a")));
    // A caller that wrote into the placeholder does not change later defaults.
    xml.TextByName(QStringLiteral("none")).SetValue(QStringLiteral("7"));
    EXPECT_EQ(xml.TextByName(QStringLiteral("other")).AsInteger(42), 42);
    xml.GetAttrib(QStringLiteral("none")).SetValue(QStringLiteral("7"));
    EXPECT_EQ(xml.GetAttrib(QStringLiteral("other")).AsInteger(42), 42);
}

TEST(XMLUnicodeReader, TypedReaders)
{
    // AsInteger and AsInt64 try decimal first and then hexadecimal, so "12" would be twelve but
    // "12abc" is 0x12ABC; out of range gives the default. AsBool is true for "1" alone and uses
    // the default only for empty text. AsDWORD keeps the low 32 bits: 5000000000 is 0x12A05F200
    // and becomes 0x2A05F200, and -12 becomes 0xFFFFFFF4. AsDWORDHex takes bare digits without a
    // prefix, and "2147483648" fails there because ten hexadecimal digits exceed 32 bits.
    struct TCase {
        const char16_t* Value;
        qint32 Integer;
        bool Bool;
        qint64 Int64;
        quint32 DWORD;
        quint32 DWORDHex;
    } cases[] = {
        // value            AsInteger(-1)  AsBool(true) AsInt64(-1)  AsDWORD(7)  AsDWORDHex(7)
        { u"1", 1, true, 1, 1, 1 },
        { u"0", 0, false, 0, 0, 0 },
        { u"", -1, true, -1, 7, 7 },
        { u"0x1F", 31, false, 31, 31, 7 },
        { u"$1F", 31, false, 31, 31, 7 },
        { u"x1F", 31, false, 31, 31, 7 },
        { u"1F", 31, false, 31, 7, 31 },
        { u"FF", 255, false, 255, 7, 255 },
        { u"12abc", 0x12ABC, false, 0x12ABC, 7, 0x12ABC },
        { u"1.5", -1, false, -1, 7, 7 },
        { u"-12", -12, false, -12, 0xFFFFFFF4u, 7 },
        { u"true", -1, false, -1, 7, 7 },
        { u"2147483648", -1, false, 2147483648LL, 0x80000000u, 7 },
        { u"$FFFFFFFF", -1, false, 0xFFFFFFFFLL, 0xFFFFFFFFu, 7 },
        { u"5000000000", -1, false, 5000000000LL, 0x2A05F200u, 7 },
    };
    for (const TCase& c : cases) {
        TXMLText t { QString::fromUtf16(c.Value) };
        const std::string v = QString::fromUtf16(c.Value).toStdString();
        EXPECT_EQ(t.AsInteger(-1), c.Integer) << v;
        EXPECT_EQ(t.AsBool(true), c.Bool) << v;
        EXPECT_EQ(t.AsInt64(-1), c.Int64) << v;
        EXPECT_EQ(t.AsDWORD(7), c.DWORD) << v;
        EXPECT_EQ(t.AsDWORDHex(7), c.DWORDHex) << v;
        TXMLAttribute a { QStringLiteral("a"), QString::fromUtf16(c.Value) };
        EXPECT_EQ(a.AsInteger(-1), c.Integer) << v;
        EXPECT_EQ(a.AsBool(true), c.Bool) << v;
        EXPECT_EQ(a.AsInt64(-1), c.Int64) << v;
        EXPECT_EQ(a.AsDWORDHex(7), c.DWORDHex) << v;
    }
    // Attribute AsDWORD retries as hexadecimal; the text reader does not.
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral("1F")).AsDWORD(7), 31u);

    // Text readers trim and store the trimmed form; attribute AsInteger takes leading blanks only.
    TXMLText padded { QStringLiteral(" \t42\r\n") };
    // Reading the number changes the object: the stored text is trimmed as a side effect, so a
    // later Value() no longer has the blanks.
    EXPECT_EQ(padded.AsInteger(-1), 42);
    EXPECT_EQ(padded.Value(), QStringLiteral("42"));
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral(" 42")).AsInteger(-1), 42);
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral("42 ")).AsInteger(-1), -1);
    // AsBool does not trim, so " 1" is not "1" and counts as false.
    EXPECT_FALSE(TXMLText(QStringLiteral(" 1")).AsBool(true));
    EXPECT_EQ(TXMLText(QStringLiteral("\r\n")).AsString(QStringLiteral("d")), QStringLiteral("d"));
    // AsString falls back to the default for text made of line breaks, but returns other text with
    // its blanks. AsWideString returns even the line breaks as they are.
    EXPECT_EQ(TXMLText(QStringLiteral(" a ")).AsString(QStringLiteral("d")), QStringLiteral(" a "));
    EXPECT_EQ(TXMLText(QStringLiteral("\r\n")).AsWideString(QStringLiteral("d")), QStringLiteral("\r\n"));
}

TEST(XMLUnicodeReader, FloatAndGUIDReaders)
{
    // -7 is the default, so it marks the texts that are refused as a whole: a decimal comma, words
    // such as "inf", and an exponent without digits. Blanks around a number, a leading plus and a
    // missing digit on one side of the point are accepted.
    struct TCase {
        const char16_t* Value;
        double Expected;
    } cases[] = {
        { u"4.5", 4.5 },
        { u" -1.5E3 ", -1500 },
        { u"+2", 2 },
        { u".5", 0.5 },
        { u"1,5", -7 },
        { u"abc", -7 },
        { u"inf", -7 },
        { u"1e", -7 },
        { u"", -7 },
        { u"7.", 7 },
        { u"1E-7", 1E-7 },
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(TXMLText(QString::fromUtf16(c.Value)).AsFloat(-7), c.Expected)
            << QString::fromUtf16(c.Value).toStdString();
        EXPECT_DOUBLE_EQ(TXMLAttribute(QString(), QString::fromUtf16(c.Value)).AsFloat(-7), c.Expected);
    }
    // Whatever the locale says, "." is the separator.
    const QLocale saved = QLocale();
    // German uses the comma as decimal separator, so a reader that followed the default locale
    // would fail on "2.25". The old default is put back for the other tests.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_DOUBLE_EQ(TXMLText(QStringLiteral("2.25")).AsFloat(0), 2.25);
    QLocale::setDefault(saved);

    const QUuid g = QUuid::fromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    QUuid out;
    EXPECT_TRUE(TXMLText(QStringLiteral("{6b29fc40-ca47-1067-b31d-00dd010662da}")).AsGUID(out));
    EXPECT_EQ(out, g);
    // The braces are required, while the case of the digits does not matter. On failure the three
    // forms return false, the given default or a null GUID.
    EXPECT_FALSE(TXMLText(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")).AsGUID(out));
    EXPECT_EQ(TXMLText(QStringLiteral("junk")).AsGUID(g), g);
    EXPECT_TRUE(TXMLAttribute(QString(), QStringLiteral("junk")).AsGUID().isNull());
}

TEST(XMLUnicodeCursor, DeleteElementAndClearNeverLeaveDanglingCursors)
{
    TXMLUnicode xml;
    ASSERT_TRUE(xml.LoadFromString(u"<r><a><b/></a><c/><d/></r>"));
    xml.SetRoot();
    xml.MoveTo(QStringLiteral("b"), true);
    xml.PushBookMark();
    // The cursor and a bookmark both stand on b, inside the subtree about to be deleted. Both must
    // move to the parent of the deleted element, the root. Five elements less a and b leave three,
    // and the remaining siblings are renumbered from 0.
    TXMLElement* a = xml.Current()->Parent();
    xml.DeleteElement(a);
    EXPECT_EQ(xml.Current(), xml.Root());
    EXPECT_EQ(xml.ElementCount(), 3);
    EXPECT_EQ(XMLDump(xml.Root()), "r(c d)");
    EXPECT_EQ(xml.Root()->Child(0)->Index(), 0);
    EXPECT_EQ(xml.Root()->Child(1)->Index(), 1);
    xml.PopBookMark(); // the bookmark moved to the deleted element's parent
    EXPECT_EQ(xml.Current(), xml.Root());

    // Deleting the root or null is ignored, so the count stays at three; Clear is the way to empty
    // the document.
    xml.DeleteElement(xml.Root());
    xml.DeleteElement(nullptr);
    EXPECT_EQ(xml.ElementCount(), 3);

    xml.PushBookMark();
    xml.Clear();
    EXPECT_EQ(xml.BookMarkCount(), 0);
    EXPECT_EQ(xml.Root(), nullptr);
    xml.PopBookMark();
    EXPECT_EQ(xml.Current(), nullptr);
    EXPECT_EQ(Saved(xml), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST(XMLUnicodeCursor, WriterCursorRules)
{
    TXMLUnicode xml;
    xml.CloseElement(); // nothing open: nothing happens
    EXPECT_EQ(xml.ElementsOpen(), 0);
    xml.WriteElement(QStringLiteral("first"), "x"); // the first element becomes the root
    EXPECT_EQ(xml.Root()->Name(), QStringLiteral("first"));
    // WriteElement closes what it writes, so the root exists but no element is current.
    // SetCurrentElement(nullptr) selects the root, and the next element becomes its child.
    // ElementsOpen then counts that child alone, since the root was closed before.
    EXPECT_EQ(xml.Current(), nullptr);
    xml.SetCurrentElement(nullptr);
    EXPECT_EQ(xml.Current(), xml.Root());
    TXMLElement* e = xml.CreateAndReturnElement(QStringLiteral("child"));
    EXPECT_EQ(xml.Current(), e);
    EXPECT_EQ(e->Parent(), xml.Root());
    EXPECT_EQ(xml.ElementsOpen(), 1);
}

TEST(XMLUnicodeFiles, SaveReplacesAtomicallyAndReportsFailure)
{
    gvtest::TempAppFolder home;
    const QString path = home.FilePath(QStringLiteral("Playlists.xml"));
    // The old file is much longer than the new one, so any leftover of its content would show in
    // the comparison. The folder listing then proves that no temporary file stays behind.
    ASSERT_TRUE(home.WriteFile(QStringLiteral("Playlists.xml"), QByteArray(100000, 'x')));
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("playlists"));
    ASSERT_TRUE(xml.SaveToFile(path));
    EXPECT_EQ(home.ReadFile(QStringLiteral("Playlists.xml")), Saved(xml));
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files), QStringList { QStringLiteral("Playlists.xml") });

    TXMLUnicode back;
    EXPECT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(XMLDump(back.Root()), "playlists");
    EXPECT_FALSE(back.LoadFromFile(home.FilePath(QStringLiteral("missing.xml"))));

    // A folder in the way: false, a reason, nothing left behind.
    ASSERT_TRUE(QDir(home.Path()).mkdir(QStringLiteral("Sources.xml")));
    EXPECT_FALSE(xml.SaveToFile(home.FilePath(QStringLiteral("Sources.xml"))));
    EXPECT_FALSE(xml.LastError().isEmpty());
    EXPECT_TRUE(xml.LastError().isEmpty()); // reading cleared it
    EXPECT_FALSE(xml.SaveToFile(home.FilePath(QStringLiteral("no/such/folder/x.xml"))));
    EXPECT_FALSE(xml.LastError().isEmpty());

    // A stream that fills up half-way.
    for (int i = 0; i < 5000; ++i)
        xml.WriteElement(QStringLiteral("item"), QString(20, u'z'));
    // Each item takes 35 bytes with its tags and line break, so 5000 of them need 175000 and the
    // device fails partway. The document passes on the device's own error text.
    TFailingDevice full(50000);
    EXPECT_FALSE(xml.SaveToStream(full));
    EXPECT_EQ(xml.LastError(), QStringLiteral("No space left on device"));
}

TEST(XMLUnicodeFiles, OwnerOnlyFilesAreNeverReadableByOthers)
{
    // Whatever the umask and whatever mode the replaced file had, the new file is the owner's alone;
    // the mode is set on the temporary file, before any content reaches the disk under its name.
    const mode_t previous = ::umask(022);
    gvtest::TempAppFolder home;
    // The first round creates the file; the second replaces one that others could read, whose
    // permissions must not carry over to the new file.
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing);
        const QString path = home.FilePath(QStringLiteral("Config.xml"));
        QFile::remove(path);
        if (existing) {
            ASSERT_TRUE(home.WriteFile(QStringLiteral("Config.xml"), "<config/>"));
            ASSERT_TRUE(QFile::setPermissions(
                path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        TXMLUnicode xml;
        xml.CreateElement(QStringLiteral("config"));
        xml.SetOwnerOnly(true);
        ASSERT_TRUE(xml.SaveToFile(path));
        EXPECT_EQ(QFileInfo(path).permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
        EXPECT_TRUE(QFileInfo(path).permissions() & QFile::ReadOwner);
    }
    // Off (the default), a new file follows the umask as any other file does.
    TXMLUnicode plain;
    // With a umask of 022 a new file is readable by others, which shows that the restriction comes
    // from SetOwnerOnly and not from saving as such.
    plain.CreateElement(QStringLiteral("sources"));
    ASSERT_TRUE(plain.SaveToFile(home.FilePath(QStringLiteral("Sources.xml"))));
    EXPECT_TRUE(QFileInfo(home.FilePath(QStringLiteral("Sources.xml"))).permissions() & QFile::ReadOther);
    ::umask(previous);
}

TEST(XMLUnicodeFiles, StreamLoaders)
{
    QByteArray bytes("<a>1</a><b>2</b>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXMLUnicode first;
    // The first 8 bytes are exactly "<a>1</a>". The loader must not read past the given size, as
    // the next one continues from the stream's position.
    ASSERT_TRUE(first.LoadFromMemoryStream(buffer, 8));
    EXPECT_EQ(buffer.pos(), 8);
    EXPECT_EQ(XMLDump(first.Root()), "a\"1\"");
    TXMLUnicode second;
    // These 4 bytes are "<b>2". The element is there already, but its text is still pending
    // because more could follow; it joins the tree when the next call brings the end tag.
    ASSERT_TRUE(second.LoadFromStream(buffer, 4));
    EXPECT_EQ(XMLDump(second.Root()), "b");
    ASSERT_TRUE(second.LoadFromStream(buffer)); // the rest; the parse goes on where it stopped
    EXPECT_EQ(XMLDump(second.Root()), "b\"2\"");

    TXMLUnicode copy;
    copy.CreateElement(QStringLiteral("old"));
    copy.Assign(&second);
    EXPECT_EQ(XMLDump(copy.Root()), "b\"2\"");
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Root(), nullptr);
}

TEST(XMLUnicodeFiles, LargeDocumentRoundTripsThroughBlocks)
{
    // More than one input block, with multi-byte characters across the block edges.
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("items"));
    for (int i = 0; i < 20000; ++i) {
        xml.CreateElement(QStringLiteral("item"));
        xml.AddAttrib(QStringLiteral("id"), i);
        xml.WriteElement(QStringLiteral("text"), QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(i));
        xml.CloseElement();
    }
    const QByteArray bytes = Saved(xml);
    // Makes sure that the input really spans several blocks of 64 KiB, as the test would prove
    // little with less.
    ASSERT_GT(bytes.size(), 3 * 64 * 1024);
    TXMLUnicode back;
    ASSERT_TRUE(back.LoadFromBuffer(bytes.constData(), bytes.size()));
    ASSERT_EQ(back.ElementCount(), xml.ElementCount());
    int count = 0;
    // Next walks the items in document order, so the running count doubles as the expected id.
    while (back.Next(QStringLiteral("item"))) {
        EXPECT_EQ(back.GetAttrib(QStringLiteral("id")).AsInteger(-1), count);
        EXPECT_EQ(back.TextByName(QStringLiteral("text")).Value(),
            QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(count));
        ++count;
    }
    EXPECT_EQ(count, 20000);
}

TEST(XMLUnicodeFiles, ListsOfEverySizeFitTheirMemory)
{
    // An element's attribute list is cut from the document's memory blocks, the first of which
    // are small: lists from a few entries to larger than a block, on the very first element, must
    // each get room of their own (AddressSanitizer reports any overlap).
    for (int count : { 1, 60, 100, 150, 250, 400, 700, 1500 }) {
        SCOPED_TRACE(count);
        QString text = QStringLiteral("<a");
        // arg replaces both places, so attribute 5 reads n5="5". With the number in name and
        // value, an entry overwritten by a neighbour is noticed.
        for (int i = 0; i < count; ++i)
            text += QStringLiteral(" n%1=\"%1\"").arg(i);
        text += QStringLiteral("><b x=\"1\"/></a>");
        TXMLUnicode xml;
        ASSERT_TRUE(xml.LoadFromString(text));
        ASSERT_TRUE(xml.SetRoot());
        ASSERT_TRUE(xml.Current()->Attributes());
        ASSERT_EQ(xml.Current()->Attributes()->Count(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(xml.GetAttrib(QStringLiteral("n%1").arg(i)).AsInteger(-1), i);
        // b and its attribute are allocated after the long list, so they show whether what follows
        // the list has room of its own.
        ASSERT_TRUE(xml.MoveTo(QStringLiteral("b")));
        EXPECT_EQ(xml.GetAttrib(QStringLiteral("x")).AsInteger(-1), 1);
    }
}

TEST(XMLUnicodeFiles, StreamToFileWritesWhatSaveToFileWrites)
{
    const auto close = [](TXMLUnicode& X, int Times) {
        for (int i = 0; i < Times; ++i)
            X.CloseElement();
    };
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
    } cases[] = {
        { "empty document", [](TXMLUnicode&) {} },
        { "childless root with attributes",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                X.AddAttrib(QStringLiteral("a"), 1);
                X.CloseElement();
            } },
        { "playlist shape, every element closed",
            [&](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("playlists"));
                for (int p = 0; p < 3; ++p) {
                    X.CreateElement(QStringLiteral("playlist"));
                    X.WriteElement(QStringLiteral("name"), QStringLiteral("P & %1").arg(p));
                    X.CreateElement(QStringLiteral("content"));
                    // The first playlist leaves content without children, so it must be written as
                    // an empty tag although it was opened as a container.
                    for (int i = 0; i < p; ++i) { // the first playlist has no items
                        X.CreateElement(QStringLiteral("item"));
                        X.AddAttrib(QStringLiteral("id"), QStringLiteral("<%1>").arg(i));
                        X.WriteElement(QStringLiteral("playcount"), i);
                        X.CreateElement(QStringLiteral("fields"));
                        X.CreateElement(QStringLiteral("field"));
                        X.AddAttrib(QStringLiteral("value"), QStringLiteral("it's \"%1\"").arg(i));
                        // Closes field, fields and item; the call after the loop closes content
                        // and playlist.
                        close(X, 3);
                    }
                    close(X, 2);
                }
                X.CloseElement();
            } },
        { "nothing closed: the open elements are written too",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("a"));
                X.CreateElement(QStringLiteral("b"));
                X.CreateElement(QStringLiteral("c"));
                // Leaves a and b open. d and its child are added after a closed sibling, and the
                // end of the build must still write the open elements with their end tags.
                X.CloseElement();
                X.CreateElement(QStringLiteral("d"));
                X.WriteElement(QStringLiteral("e"), "1");
            } },
        { "texts next to children, leaves after a closed sibling, CDATA",
            [&](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("a"), QStringLiteral("t&t"));
                X.CreateElement(QStringLiteral("b"));
                X.CloseElement();
                X.WriteElement(QStringLiteral("c"), "2");
                X.CreateElement(QStringLiteral("d"), QStringLiteral("u"));
                X.WriteCDATAElement(QStringLiteral("x < y"));
                X.CreateElement(QStringLiteral("f"));
                close(X, 3);
            } },
        { "leaves: first in an element, after built children, into a text, at the root, none",
            [&](TXMLUnicode& X) {
                const QString n = QStringLiteral("n"), v = QStringLiteral("it's <%1> & \"so\"");
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("a"));
                X.AddAttrib(QStringLiteral("id"), 7);
                // This leaf is the first thing inside a, so a's start tag with its attribute has
                // to be written before it. It has a repeated attribute name and an empty value,
                // which must come out as AddAttrib would give them.
                X.WriteLeaf(QStringLiteral("l"), { { n, v }, { n, QString() } }, QStringLiteral("t<1>"));
                X.WriteElement(QStringLiteral("built"), 1);
                X.CreateElement(QStringLiteral("b"));
                X.CloseElement();
                X.WriteLeaf(QStringLiteral("l"), {});
                X.CreateElement(QStringLiteral("c"), QStringLiteral("text"));
                X.WriteLeaf(QStringLiteral("l"), { { n, v } });
                close(X, 2);
                X.WriteLeaf(QStringLiteral("l"), {}, QStringLiteral("at the root"));
                X.CreateElement(QStringLiteral("empty"));
                close(X, 2);
            } },
        { "a leaf without a document, and into an element outside it",
            [](TXMLUnicode& X) {
                // With no document yet, the leaf becomes the root and is closed at once. stray
                // then has no parent and does not belong to the written tree, and neither does the
                // leaf inside it.
                X.WriteLeaf(QStringLiteral("only"), {}, QStringLiteral("1"));
                X.CreateElement(QStringLiteral("stray"));
                X.WriteLeaf(QStringLiteral("l"), {});
                X.CloseElement();
            } },
        { "a second parentless element is never written",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("root"));
                X.CreateElement(QStringLiteral("x"));
                X.CloseElement();
                // The root is closed here, so no element is current and the next one gets no
                // parent.
                X.CloseElement();
                X.CreateElement(QStringLiteral("stray"));
                X.CreateElement(QStringLiteral("y"));
                X.CloseElement();
            } },
    };
    gvtest::TempAppFolder home;
    const QString path = home.FilePath(QStringLiteral("Stream.xml"));
    for (const bool declaration : { true, false })
        for (const TCase& C : cases) {
            // The same build runs twice: once into a document saved afterwards, once while
            // streaming. The bytes of the ordinary save serve as the expected result, so the two
            // ways cannot drift apart.
            TXMLUnicode whole;
            whole.SetWriteDocType(declaration);
            C.Build(whole);
            TXMLUnicode streamed;
            streamed.SetWriteDocType(declaration); // taken when the save starts
            ASSERT_TRUE(streamed.StreamToFile(path, [&] { C.Build(streamed); })) << C.What;
            EXPECT_EQ(home.ReadFile(QStringLiteral("Stream.xml")), Saved(whole)) << C.What;
        }

    // Large, across many output blocks, and the streamed document stays small.
    const auto Big = [](TXMLUnicode& X) {
        X.CreateElement(QStringLiteral("items"));
        for (int i = 0; i < 20000; ++i) {
            X.CreateElement(QStringLiteral("item"));
            X.AddAttrib(QStringLiteral("id"), i);
            X.WriteElement(QStringLiteral("text"), QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(i));
            X.CloseElement();
        }
        X.CloseElement();
    };
    TXMLUnicode whole;
    Big(whole);
    TXMLUnicode streamed;
    ASSERT_TRUE(streamed.StreamToFile(path, [&] { Big(streamed); }));
    EXPECT_EQ(home.ReadFile(QStringLiteral("Stream.xml")), Saved(whole));
    // The whole document holds 40001 elements, two for each item and the root. While streaming, a
    // closed element is written and released, which keeps memory use independent of the number of
    // items.
    EXPECT_EQ(streamed.ElementCount(), 1); // only the root was kept
}

TEST(XMLUnicodeFiles, StreamToFileFailsWithoutHarmOnMisuseAndErrors)
{
    gvtest::TempAppFolder home;
    // The old content is the measure for failure: the target may be replaced only after a complete
    // save, so "old" must still be there after each case below.
    ASSERT_TRUE(home.WriteFile(QStringLiteral("Stream.xml"), "old"));
    const QString path = home.FilePath(QStringLiteral("Stream.xml"));
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
    } cases[] = {
        { "an attribute after a child was closed: its start tag is out already",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("c"));
                X.CreateElement(QStringLiteral("g"));
                X.WriteElement(QStringLiteral("h"), 1);
                // Closing g writes it, and for that the start tags of r and c have to go out
                // first. The cursor is then on c, whose tag can no longer take an attribute.
                X.CloseElement();
                X.AddAttrib(QStringLiteral("late"), 1);
            } },
        { "an attribute on an element a leaf went into",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                // A leaf is written immediately, so r's start tag is out as soon as this returns.
                X.WriteLeaf(QStringLiteral("l"), {});
                X.AddAttrib(QStringLiteral("late"), 1);
            } },
        { "an element added before a written one's end",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("a"));
                X.CreateElement(QStringLiteral("b"));
                X.WriteElement(QStringLiteral("x"), 1);
                X.CloseElement();
                // Up moves the cursor without closing a, whose start tag is written but whose end
                // tag is not. A new child of r would have to come after that end tag, so the order
                // can no longer be kept.
                X.Up();
                X.CreateElement(QStringLiteral("late"));
                X.WriteElement(QStringLiteral("y"), 2);
                X.CloseElement();
            } },
        { "a child for the root after the root was written",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("a"));
                X.CreateElement(QStringLiteral("b"));
                X.CloseElement();
                X.CloseElement();
                X.CloseElement();
                // Puts the cursor back on the root, which has been written with its end tag, so a
                // further child has no place in the file.
                X.SetCurrentElement(nullptr);
                X.CreateElement(QStringLiteral("late"));
                X.CloseElement();
            } },
    };
    for (const TCase& C : cases) {
        TXMLUnicode xml;
        EXPECT_FALSE(xml.StreamToFile(path, [&] { C.Build(xml); })) << C.What;
        EXPECT_FALSE(xml.LastError().isEmpty()) << C.What;
        EXPECT_EQ(home.ReadFile(QStringLiteral("Stream.xml")), "old") << C.What;
    }

    // Only into an empty document.
    TXMLUnicode used;
    used.CreateElement(QStringLiteral("r"));
    // The document already has an element that was built outside the stream, so the call is
    // refused before the file is touched.
    EXPECT_FALSE(used.StreamToFile(path, [] {}));
    EXPECT_EQ(home.ReadFile(QStringLiteral("Stream.xml")), "old");

    // What Build throws reaches the caller; the old file stays.
    TXMLUnicode thrower;
    // The exception passes through StreamToFile unchanged instead of turning into a false result,
    // so the caller can tell its own errors from failed writing.
    EXPECT_THROW(thrower.StreamToFile(path,
                     [&] {
                         thrower.CreateElement(QStringLiteral("r"));
                         throw std::out_of_range("no such field");
                     }),
        std::out_of_range);
    EXPECT_EQ(home.ReadFile(QStringLiteral("Stream.xml")), "old");

    // A folder in the way.
    TXMLUnicode blocked;
    ASSERT_TRUE(QDir(home.Path()).mkdir(QStringLiteral("Sources.xml")));
    EXPECT_FALSE(blocked.StreamToFile(
        home.FilePath(QStringLiteral("Sources.xml")), [&] { blocked.CreateElement(QStringLiteral("r")); }));
    EXPECT_FALSE(blocked.LastError().isEmpty());
}
