#include "foundation/TXMLUnicode.h"
#include "tests/foundation/XMLDump.h"
#include "tests/support/TempAppFolder.h"

#include <QBuffer>
#include <QDir>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray Saved(TXMLUnicode& Xml)
{
    QByteArray Bytes;
    EXPECT_TRUE(Xml.SaveToString(Bytes));
    return Bytes;
}

std::string Parsed(const QByteArray& Bytes, bool* Ok = nullptr)
{
    TXMLUnicode Xml;
    const bool R = Xml.LoadFromBuffer(Bytes.constData(), Bytes.size());
    if (Ok)
        *Ok = R;
    return XMLDump(Xml.Root());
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
    TXMLUnicode Xml;
    Xml.CreateElement(QStringLiteral("playlists"));
    Xml.CreateElement(QStringLiteral("playlist"));
    Xml.AddAttrib(QStringLiteral("name"), "A&B");
    Xml.WriteElement(QStringLiteral("item"), "x<y");
    Xml.CloseElement();
    Xml.CloseElement();
    EXPECT_EQ(Saved(Xml),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<playlists>\r\n"
                   "<playlist name=\"A&amp;B\">\r\n"
                   "<item>x&lt;y</item>\r\n"
                   "</playlist>\r\n"
                   "</playlists>"));
    // Saving twice gives the same bytes.
    EXPECT_EQ(Saved(Xml), Saved(Xml));
}

TEST(XMLUnicodeWriter, LayoutRules)
{
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
        QByteArray Expected;
    } Cases[] = {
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
                X.WriteElement(QStringLiteral("c"), quint32(4000000000u));
                X.WriteElement(QStringLiteral("w"), quint16(65535));
                X.WriteElement(QStringLiteral("l"), qint64(-9000000000));
                X.WriteElement(QStringLiteral("b"), true);
                X.WriteElement(QStringLiteral("f"), 4.5);
                X.WriteElementHex(QStringLiteral("h"), 0xBEEF, 6);
                X.WriteElement(
                    QStringLiteral("g"), QUuid::fromString(u"{6b29fc40-ca47-1067-b31d-00dd010662da}"));
            },
            "<v>\r\n<i>-5</i>\r\n<c>4000000000</c>\r\n<w>65535</w>\r\n<l>-9000000000</l>\r\n<b>1</b>\r\n"
            "<f>4.5</f>\r\n<h>00BEEF</h>\r\n<g>{6B29FC40-CA47-1067-B31D-00DD010662DA}</g>\r\n</v>" },
    };
    for (const TCase& C : Cases) {
        TXMLUnicode Xml;
        C.Build(Xml);
        EXPECT_EQ(Saved(Xml), C.Expected) << C.What;
    }
}

TEST(XMLUnicodeWriter, EscapingRoundTrip)
{
    const QString Nasty = QStringLiteral("& < > \" ' &amp; \u00E9");
    TXMLUnicode Xml;
    Xml.SetWriteDocType(false);
    Xml.CreateElement(QStringLiteral("e"), Nasty);
    Xml.AddAttrib(QStringLiteral("a"), Nasty);
    const QByteArray Bytes = Saved(Xml);
    EXPECT_EQ(Bytes,
        QByteArray("<e a=\"&amp; &lt; &gt; &quot; &apos; &amp;amp; \xC3\xA9\">"
                   "&amp; &lt; &gt; &quot; &apos; &amp;amp; \xC3\xA9</e>"));
    TXMLUnicode Back;
    ASSERT_TRUE(Back.LoadFromBuffer(Bytes.constData(), Bytes.size()));
    EXPECT_EQ(Back.GetText().Value(), Nasty);
    EXPECT_EQ(Back.GetAttrib(QStringLiteral("a")).Value(), Nasty);
}

TEST(XMLUnicodeWriter, ExtendedFormat)
{
    struct TCase {
        double Value;
        const char* Text;
    } Cases[] = {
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
    for (const TCase& C : Cases) {
        TXMLUnicode Xml;
        Xml.CreateElement(QStringLiteral("r"));
        Xml.WriteElement(QStringLiteral("f"), C.Value);
        EXPECT_EQ(Xml.TextByName(QStringLiteral("f")).Value().toStdString(), C.Text) << C.Value;
        // The reader takes back what the writer wrote.
        EXPECT_DOUBLE_EQ(Xml.TextByName(QStringLiteral("f")).AsFloat(-1), std::stod(C.Text)) << C.Text;
    }
}

TEST(XMLUnicodeLoader, LoadAndSaveMovesContainerLineBreaksIntoText)
{
    TXMLUnicode Xml;
    Xml.CreateElement(QStringLiteral("playlists"));
    Xml.CreateElement(QStringLiteral("playlist"));
    Xml.WriteElement(QStringLiteral("item"), "1");
    Xml.WriteElement(QStringLiteral("item"), "2");
    const QByteArray First = Saved(Xml);
    TXMLUnicode Back;
    ASSERT_TRUE(Back.LoadFromBuffer(First.constData(), First.size()));
    EXPECT_TRUE(Back.Eof());
    EXPECT_EQ(Back.Current(), Back.Root());
    EXPECT_EQ(Saved(Back),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<playlists><playlist><item>1</item><item>2</item>\r\n\r\n\r\n</playlist>"
                   "\r\n\r\n</playlists>"));
    // The line breaks read as empty text.
    EXPECT_EQ(Back.GetText().AsString(QStringLiteral("d")), QStringLiteral("d"));
}

TEST(XMLUnicodeLoader, EntityDecoding)
{
    struct TCase {
        const char* Text;
        const char16_t* Decoded;
    } Cases[] = {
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
    for (const TCase& C : Cases) {
        TXMLUnicode Xml;
        const QByteArray Doc = QByteArray("<r a=\"") + C.Text + "\">" + C.Text + "</r>";
        ASSERT_TRUE(Xml.LoadFromBuffer(Doc.constData(), Doc.size()));
        EXPECT_EQ(Xml.GetText().Value(), QString::fromUtf16(C.Decoded)) << C.Text;
        EXPECT_EQ(Xml.GetAttrib(QStringLiteral("a")).Value(), QString::fromUtf16(C.Decoded)) << C.Text;
    }
}

TEST(XMLUnicodeLoader, Trees)
{
    struct TCase {
        const char* Input;
        std::string Tree;
    } Cases[] = {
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
    for (const TCase& C : Cases)
        EXPECT_EQ(Parsed(C.Input), C.Tree) << C.Input;
}

TEST(XMLUnicodeLoader, MalformedInputKeepsWhatWasBuilt)
{
    TXMLUnicode Unclosed;
    ASSERT_TRUE(Unclosed.LoadFromString(u"<a><b><c>text"));
    EXPECT_EQ(Unclosed.Current()->Name(), QStringLiteral("c"));
    EXPECT_EQ(Unclosed.ElementsOpen(), 3);
    EXPECT_FALSE(Unclosed.Eof());

    bool Ok = true;
    EXPECT_EQ(Parsed("</a><b/>", &Ok), "<none>");
    EXPECT_FALSE(Ok);

    TXMLUnicode Surplus;
    ASSERT_TRUE(Surplus.LoadFromString(u"<a><b/></a></a></x>"));
    EXPECT_EQ(Surplus.Current(), Surplus.Root());
    EXPECT_TRUE(Surplus.Eof());
}

TEST(XMLUnicodeLoader, ParseStateSurvivesBetweenCalls)
{
    const QString Doc = QStringLiteral("<r a=\"x>y\"><![CDATA[p]]]>q]]><!-- c -->t&amp;u<e/></r>");
    TXMLUnicode Whole;
    ASSERT_TRUE(Whole.LoadFromString(Doc));
    for (qsizetype Split = 0; Split <= Doc.size(); ++Split) {
        TXMLUnicode Pieces;
        ASSERT_TRUE(Pieces.LoadFromString(QStringView(Doc).left(Split)));
        ASSERT_TRUE(Pieces.LoadFromString(QStringView(Doc).mid(Split)));
        EXPECT_EQ(XMLDump(Pieces.Root()), XMLDump(Whole.Root())) << Split;
    }
}

TEST(XMLUnicodeLoader, ByteOrderMarksAndForcedEncoding)
{
    const QString Doc = QStringLiteral("<r>\u00E9</r>");
    const QByteArray Utf8 = Doc.toUtf8();
    QByteArray Le, Be;
    for (QChar C : Doc) {
        Le += char(C.unicode() & 0xFF);
        Le += char(C.unicode() >> 8);
        Be += char(C.unicode() >> 8);
        Be += char(C.unicode() & 0xFF);
    }
    using E = QStringConverter::Encoding;
    struct TCase {
        const char* What;
        QByteArray Bytes;
        std::optional<E> Forced;
    } Cases[] = {
        { "UTF-8 without mark", Utf8, {} },
        { "UTF-8 with mark", "\xEF\xBB\xBF" + Utf8, {} },
        { "UTF-16 LE with mark", "\xFF\xFE" + Le, {} },
        { "UTF-16 BE with mark", "\xFE\xFF" + Be, {} },
        { "forced UTF-8 skips its mark", "\xEF\xBB\xBF" + Utf8, E::Utf8 },
        { "forced UTF-16 LE without mark", Le, E::Utf16LE },
        { "forced Latin-1", QByteArray("<r>\xE9</r>"), E::Latin1 },
    };
    for (const TCase& C : Cases) {
        TXMLUnicode Xml;
        Xml.SetForcedEncoding(C.Forced);
        ASSERT_TRUE(Xml.LoadFromBuffer(C.Bytes.constData(), C.Bytes.size())) << C.What;
        EXPECT_EQ(XMLDump(Xml.Root()), "r\"\u00E9\"") << C.What;
    }
}

TEST(XMLUnicodeWriter, OutputEncodingAndMark)
{
    TXMLUnicode Xml;
    Xml.SetWriteDocType(false);
    Xml.CreateElement(QStringLiteral("r"), QStringLiteral("\u00E9"));
    Xml.SetWriteByteMarker(true);
    EXPECT_EQ(Saved(Xml), QByteArray("\xEF\xBB\xBF<r>\xC3\xA9</r>"));
    Xml.SetForcedEncoding(QStringConverter::Utf16LE);
    const QByteArray Le = Saved(Xml);
    EXPECT_EQ(Le.left(4), QByteArray("\xFF\xFE<\0", 4));
    TXMLUnicode Back;
    ASSERT_TRUE(Back.LoadFromBuffer(Le.constData(), Le.size()));
    EXPECT_EQ(Back.GetText().Value(), QStringLiteral("\u00E9"));

    // No mark when the stream is not at its start.
    QByteArray Bytes("x");
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    Xml.SetForcedEncoding(std::nullopt);
    ASSERT_TRUE(Xml.SaveToStream(Buffer));
    EXPECT_EQ(Bytes, QByteArray("x<r>\xC3\xA9</r>"));
}

// The writer encodes UTF-8 and UTF-16 itself, in the same pass as the escaping: every kind of
// character, pairs, lone surrogates and texts longer than its blocks give the bytes QStringEncoder
// gives for the same document text in one piece.
TEST(XMLUnicodeWriter, EncodesAsQStringEncoderDoes)
{
    const char16_t Lone[] = { 'a', 0xD83D, 'b', 0xDE00, 'c', 0xD83D, 0xD83D, 0xDE00, 0xDE00, 0 };
    const char16_t HighAtEnd[] = { 'x', 0xD83D, 0 };
    const QString Texts[] = {
        QStringLiteral("plain ASCII text of more than eight characters"),
        QStringLiteral("& < > \" ' &amp; in every place: &&<<>>\"\"''"),
        QStringLiteral("caf\u00E9 \u00FCber \u20AC5 \u07FF\u0800\uFFFF \U0001F600\U0001F600 "
                       "\u00E9\u00E9\u00E9\u00E9\u00E9"),
        QString::fromUtf16(Lone),
        QString::fromUtf16(HighAtEnd),
        QString(70000, u'x') + QStringLiteral("\u00E9&"),
        QString(4095, u'y') + QStringLiteral("\U0001F600") + QString(9000, u'&'),
    };
    const auto Escaped = [](QString T) {
        return T.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'>', QStringLiteral("&gt;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'"', QStringLiteral("&quot;"))
            .replace(u'\'', QStringLiteral("&apos;"));
    };
    for (const auto Encoding : { QStringConverter::Utf8, QStringConverter::Utf16LE }) {
        for (const QString& T : Texts) {
            SCOPED_TRACE(T.left(40).toStdString());
            TXMLUnicode Xml;
            Xml.SetForcedEncoding(Encoding);
            Xml.CreateElement(QStringLiteral("r\u00E9"));
            Xml.AddAttrib(QStringLiteral("a"), T);
            Xml.WriteElement(QStringLiteral("c"), T);
            Xml.WriteCDATAElement(T);
            Xml.WriteElement(QStringLiteral("e"), QString());
            const QString Text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r\u00E9 a=\"")
                + Escaped(T) + QStringLiteral("\">\r\n<c>") + Escaped(T) + QStringLiteral("</c>\r\n<![CDATA[")
                + T + QStringLiteral("]]>\r\n<e/>\r\n</r\u00E9>");
            EXPECT_EQ(Saved(Xml), QByteArray(QStringEncoder(Encoding).encode(Text)));
        }
    }
}

TEST(XMLUnicodeReader, NextIteratesSiblings)
{
    TXMLUnicode Xml;
    ASSERT_TRUE(Xml.LoadFromString(u"<a><b>1</b><c/><b>2</b></a>"));
    ASSERT_TRUE(Xml.SetRoot());
    ASSERT_TRUE(Xml.Next(QStringLiteral("b")));
    EXPECT_EQ(Xml.GetText().Value(), QStringLiteral("1"));
    ASSERT_TRUE(Xml.Next(QStringLiteral("b")));
    EXPECT_EQ(Xml.GetText().Value(), QStringLiteral("2"));
    EXPECT_FALSE(Xml.Next(QStringLiteral("b")));
    EXPECT_EQ(Xml.GetText().Value(), QStringLiteral("2"));
}

TEST(XMLUnicodeReader, MoveToAndTheReadingIdiom)
{
    TXMLUnicode Xml;
    ASSERT_TRUE(Xml.LoadFromString(u"<root><x><deep>d</deep></x><list><item id=\"1\"><n>a</n></item>"
                                   u"<item id=\"2\"><n>b</n></item></list><deep>top</deep></root>"));
    // Moving to the root's own name stays at the root.
    EXPECT_FALSE(Xml.MoveTo(QStringLiteral("root")));
    EXPECT_EQ(Xml.Current(), Xml.Root());
    // Not recursive: the direct child only; recursive: depth-first, the nested one first.
    ASSERT_TRUE(Xml.MoveTo(QStringLiteral("deep")));
    EXPECT_EQ(Xml.GetText().Value(), QStringLiteral("top"));
    Xml.SetRoot();
    ASSERT_TRUE(Xml.MoveTo(QStringLiteral("deep"), true));
    EXPECT_EQ(Xml.GetText().Value(), QStringLiteral("d"));
    Xml.SetRoot();
    EXPECT_FALSE(Xml.MoveTo(QStringLiteral("n")));
    EXPECT_EQ(Xml.Current(), Xml.Root());

    ASSERT_TRUE(Xml.MoveTo(QStringLiteral("list")));
    QStringList Seen;
    Xml.PushBookMark();
    while (Xml.Next(QStringLiteral("item"))) {
        Xml.PushBookMark();
        Seen << Xml.GetAttrib(QStringLiteral("id")).AsString()
                + Xml.TextByName(QStringLiteral("n")).AsString();
        EXPECT_TRUE(Xml.ElementExists(QStringLiteral("n")));
        EXPECT_FALSE(Xml.ElementExists(QStringLiteral("m")));
        Xml.PopBookMark();
    }
    Xml.PopBookMark();
    EXPECT_EQ(Seen, (QStringList { QStringLiteral("1a"), QStringLiteral("2b") }));
    EXPECT_EQ(Xml.Current()->Name(), QStringLiteral("list"));
    EXPECT_TRUE(Xml.Up(5));
    EXPECT_EQ(Xml.Current(), Xml.Root());
    EXPECT_FALSE(Xml.Up());
    Xml.PopBookMark(); // empty stack: nothing
    EXPECT_EQ(Xml.Current(), Xml.Root());
}

TEST(XMLUnicodeReader, MissingItemsReadTheirDefaults)
{
    TXMLUnicode Xml;
    ASSERT_TRUE(Xml.LoadFromString(u"<r a=\"\"><n></n></r>"));
    EXPECT_EQ(Xml.TextByName(QStringLiteral("none")).AsInteger(42), 42);
    EXPECT_EQ(Xml.GetAttrib(QStringLiteral("none")).AsString(QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(Xml.AttribExists(QStringLiteral("none")));
    EXPECT_TRUE(Xml.AttribExists(QStringLiteral("a")));
    // A caller that wrote into the placeholder does not change later defaults.
    Xml.TextByName(QStringLiteral("none")).SetValue(QStringLiteral("7"));
    EXPECT_EQ(Xml.TextByName(QStringLiteral("other")).AsInteger(42), 42);
    Xml.GetAttrib(QStringLiteral("none")).SetValue(QStringLiteral("7"));
    EXPECT_EQ(Xml.GetAttrib(QStringLiteral("other")).AsInteger(42), 42);
}

TEST(XMLUnicodeReader, TypedReaders)
{
    struct TCase {
        const char16_t* Value;
        qint32 Integer;
        bool Bool;
        qint64 Int64;
        quint32 DWORD;
        quint32 DWORDHex;
    } Cases[] = {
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
    for (const TCase& C : Cases) {
        TXMLText T { QString::fromUtf16(C.Value) };
        const std::string V = QString::fromUtf16(C.Value).toStdString();
        EXPECT_EQ(T.AsInteger(-1), C.Integer) << V;
        EXPECT_EQ(T.AsBool(true), C.Bool) << V;
        EXPECT_EQ(T.AsInt64(-1), C.Int64) << V;
        EXPECT_EQ(T.AsDWORD(7), C.DWORD) << V;
        EXPECT_EQ(T.AsDWORDHex(7), C.DWORDHex) << V;
        TXMLAttribute A { QStringLiteral("a"), QString::fromUtf16(C.Value) };
        EXPECT_EQ(A.AsInteger(-1), C.Integer) << V;
        EXPECT_EQ(A.AsBool(true), C.Bool) << V;
        EXPECT_EQ(A.AsInt64(-1), C.Int64) << V;
        EXPECT_EQ(A.AsDWORDHex(7), C.DWORDHex) << V;
    }
    // Attribute AsDWORD retries as hexadecimal; the text reader does not.
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral("1F")).AsDWORD(7), 31u);

    // Text readers trim and store the trimmed form; attribute AsInteger takes leading blanks only.
    TXMLText Padded { QStringLiteral(" \t42\r\n") };
    EXPECT_EQ(Padded.AsInteger(-1), 42);
    EXPECT_EQ(Padded.Value(), QStringLiteral("42"));
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral(" 42")).AsInteger(-1), 42);
    EXPECT_EQ(TXMLAttribute(QStringLiteral("a"), QStringLiteral("42 ")).AsInteger(-1), -1);
    EXPECT_FALSE(TXMLText(QStringLiteral(" 1")).AsBool(true));
    EXPECT_EQ(TXMLText(QStringLiteral("\r\n")).AsString(QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(TXMLText(QStringLiteral(" a ")).AsString(QStringLiteral("d")), QStringLiteral(" a "));
    EXPECT_EQ(TXMLText(QStringLiteral("\r\n")).AsWideString(QStringLiteral("d")), QStringLiteral("\r\n"));
}

TEST(XMLUnicodeReader, FloatAndGUIDReaders)
{
    struct TCase {
        const char16_t* Value;
        double Expected;
    } Cases[] = {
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
    for (const TCase& C : Cases) {
        EXPECT_DOUBLE_EQ(TXMLText(QString::fromUtf16(C.Value)).AsFloat(-7), C.Expected)
            << QString::fromUtf16(C.Value).toStdString();
        EXPECT_DOUBLE_EQ(TXMLAttribute(QString(), QString::fromUtf16(C.Value)).AsFloat(-7), C.Expected);
    }
    // Whatever the locale says, "." is the separator.
    const QLocale Saved = QLocale();
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_DOUBLE_EQ(TXMLText(QStringLiteral("2.25")).AsFloat(0), 2.25);
    QLocale::setDefault(Saved);

    const QUuid G = QUuid::fromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    QUuid Out;
    EXPECT_TRUE(TXMLText(QStringLiteral("{6b29fc40-ca47-1067-b31d-00dd010662da}")).AsGUID(Out));
    EXPECT_EQ(Out, G);
    EXPECT_FALSE(TXMLText(QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA")).AsGUID(Out));
    EXPECT_EQ(TXMLText(QStringLiteral("junk")).AsGUID(G), G);
    EXPECT_TRUE(TXMLAttribute(QString(), QStringLiteral("junk")).AsGUID().isNull());
}

TEST(XMLUnicodeCursor, DeleteElementAndClearNeverLeaveDanglingCursors)
{
    TXMLUnicode Xml;
    ASSERT_TRUE(Xml.LoadFromString(u"<r><a><b/></a><c/><d/></r>"));
    Xml.SetRoot();
    Xml.MoveTo(QStringLiteral("b"), true);
    Xml.PushBookMark();
    TXMLElement* A = Xml.Current()->Parent();
    Xml.DeleteElement(A);
    EXPECT_EQ(Xml.Current(), Xml.Root());
    EXPECT_EQ(Xml.ElementCount(), 3);
    EXPECT_EQ(XMLDump(Xml.Root()), "r(c d)");
    EXPECT_EQ(Xml.Root()->Child(0)->Index(), 0);
    EXPECT_EQ(Xml.Root()->Child(1)->Index(), 1);
    Xml.PopBookMark(); // the bookmark moved to the deleted element's parent
    EXPECT_EQ(Xml.Current(), Xml.Root());

    Xml.DeleteElement(Xml.Root());
    Xml.DeleteElement(nullptr);
    EXPECT_EQ(Xml.ElementCount(), 3);

    Xml.PushBookMark();
    Xml.Clear();
    EXPECT_EQ(Xml.BookMarkCount(), 0);
    EXPECT_EQ(Xml.Root(), nullptr);
    Xml.PopBookMark();
    EXPECT_EQ(Xml.Current(), nullptr);
    EXPECT_EQ(Saved(Xml), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST(XMLUnicodeCursor, WriterCursorRules)
{
    TXMLUnicode Xml;
    Xml.CloseElement(); // nothing open: nothing happens
    EXPECT_EQ(Xml.ElementsOpen(), 0);
    Xml.WriteElement(QStringLiteral("first"), "x"); // the first element becomes the root
    EXPECT_EQ(Xml.Root()->Name(), QStringLiteral("first"));
    EXPECT_EQ(Xml.Current(), nullptr);
    Xml.SetCurrentElement(nullptr);
    EXPECT_EQ(Xml.Current(), Xml.Root());
    TXMLElement* E = Xml.CreateAndReturnElement(QStringLiteral("child"));
    EXPECT_EQ(Xml.Current(), E);
    EXPECT_EQ(E->Parent(), Xml.Root());
    EXPECT_EQ(Xml.ElementsOpen(), 1);
}

TEST(XMLUnicodeFiles, SaveReplacesAtomicallyAndReportsFailure)
{
    gvtest::TempAppFolder Home;
    const QString Path = Home.FilePath(QStringLiteral("Playlists.xml"));
    ASSERT_TRUE(Home.WriteFile(QStringLiteral("Playlists.xml"), QByteArray(100000, 'x')));
    TXMLUnicode Xml;
    Xml.CreateElement(QStringLiteral("playlists"));
    ASSERT_TRUE(Xml.SaveToFile(Path));
    EXPECT_EQ(Home.ReadFile(QStringLiteral("Playlists.xml")), Saved(Xml));
    EXPECT_EQ(QDir(Home.Path()).entryList(QDir::Files), QStringList { QStringLiteral("Playlists.xml") });

    TXMLUnicode Back;
    EXPECT_TRUE(Back.LoadFromFile(Path));
    EXPECT_EQ(XMLDump(Back.Root()), "playlists");
    EXPECT_FALSE(Back.LoadFromFile(Home.FilePath(QStringLiteral("missing.xml"))));

    // A folder in the way: false, a reason, nothing left behind.
    ASSERT_TRUE(QDir(Home.Path()).mkdir(QStringLiteral("Sources.xml")));
    EXPECT_FALSE(Xml.SaveToFile(Home.FilePath(QStringLiteral("Sources.xml"))));
    EXPECT_FALSE(Xml.LastError().isEmpty());
    EXPECT_TRUE(Xml.LastError().isEmpty()); // reading cleared it
    EXPECT_FALSE(Xml.SaveToFile(Home.FilePath(QStringLiteral("no/such/folder/x.xml"))));
    EXPECT_FALSE(Xml.LastError().isEmpty());

    // A stream that fills up half-way.
    for (int I = 0; I < 5000; ++I)
        Xml.WriteElement(QStringLiteral("item"), QString(20, u'z'));
    TFailingDevice Full(50000);
    EXPECT_FALSE(Xml.SaveToStream(Full));
    EXPECT_EQ(Xml.LastError(), QStringLiteral("No space left on device"));
}

TEST(XMLUnicodeFiles, OwnerOnlyFilesAreNeverReadableByOthers)
{
    // Whatever the umask and whatever mode the replaced file had, the new file is the owner's alone;
    // the mode is set on the temporary file, before any content reaches the disk under its name.
    const mode_t Previous = ::umask(022);
    gvtest::TempAppFolder Home;
    for (const bool Existing : { false, true }) {
        SCOPED_TRACE(Existing);
        const QString Path = Home.FilePath(QStringLiteral("Config.xml"));
        QFile::remove(Path);
        if (Existing) {
            ASSERT_TRUE(Home.WriteFile(QStringLiteral("Config.xml"), "<config/>"));
            ASSERT_TRUE(QFile::setPermissions(
                Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        TXMLUnicode Xml;
        Xml.CreateElement(QStringLiteral("config"));
        Xml.SetOwnerOnly(true);
        ASSERT_TRUE(Xml.SaveToFile(Path));
        EXPECT_EQ(QFileInfo(Path).permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
        EXPECT_TRUE(QFileInfo(Path).permissions() & QFile::ReadOwner);
    }
    // Off (the default), a new file follows the umask as any other file does.
    TXMLUnicode Plain;
    Plain.CreateElement(QStringLiteral("sources"));
    ASSERT_TRUE(Plain.SaveToFile(Home.FilePath(QStringLiteral("Sources.xml"))));
    EXPECT_TRUE(QFileInfo(Home.FilePath(QStringLiteral("Sources.xml"))).permissions() & QFile::ReadOther);
    ::umask(Previous);
}

TEST(XMLUnicodeFiles, StreamLoaders)
{
    QByteArray Bytes("<a>1</a><b>2</b>");
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    TXMLUnicode First;
    ASSERT_TRUE(First.LoadFromMemoryStream(Buffer, 8));
    EXPECT_EQ(Buffer.pos(), 8);
    EXPECT_EQ(XMLDump(First.Root()), "a\"1\"");
    TXMLUnicode Second;
    ASSERT_TRUE(Second.LoadFromStream(Buffer, 4));
    EXPECT_EQ(XMLDump(Second.Root()), "b");
    ASSERT_TRUE(Second.LoadFromStream(Buffer)); // the rest; the parse goes on where it stopped
    EXPECT_EQ(XMLDump(Second.Root()), "b\"2\"");

    TXMLUnicode Copy;
    Copy.CreateElement(QStringLiteral("old"));
    Copy.Assign(&Second);
    EXPECT_EQ(XMLDump(Copy.Root()), "b\"2\"");
    Copy.Assign(nullptr);
    EXPECT_EQ(Copy.Root(), nullptr);
}

TEST(XMLUnicodeFiles, LargeDocumentRoundTripsThroughBlocks)
{
    // More than one input block, with multi-byte characters across the block edges.
    TXMLUnicode Xml;
    Xml.CreateElement(QStringLiteral("items"));
    for (int I = 0; I < 20000; ++I) {
        Xml.CreateElement(QStringLiteral("item"));
        Xml.AddAttrib(QStringLiteral("id"), I);
        Xml.WriteElement(QStringLiteral("text"), QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(I));
        Xml.CloseElement();
    }
    const QByteArray Bytes = Saved(Xml);
    ASSERT_GT(Bytes.size(), 3 * 64 * 1024);
    TXMLUnicode Back;
    ASSERT_TRUE(Back.LoadFromBuffer(Bytes.constData(), Bytes.size()));
    ASSERT_EQ(Back.ElementCount(), Xml.ElementCount());
    int Count = 0;
    while (Back.Next(QStringLiteral("item"))) {
        EXPECT_EQ(Back.GetAttrib(QStringLiteral("id")).AsInteger(-1), Count);
        EXPECT_EQ(Back.TextByName(QStringLiteral("text")).Value(),
            QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(Count));
        ++Count;
    }
    EXPECT_EQ(Count, 20000);
}

TEST(XMLUnicodeFiles, ListsOfEverySizeFitTheirMemory)
{
    // An element's attribute list is cut from the document's memory blocks, the first of which
    // are small: lists from a few entries to larger than a block, on the very first element, must
    // each get room of their own (AddressSanitizer reports any overlap).
    for (int Count : { 1, 60, 100, 150, 250, 400, 700, 1500 }) {
        SCOPED_TRACE(Count);
        QString Text = QStringLiteral("<a");
        for (int I = 0; I < Count; ++I)
            Text += QStringLiteral(" n%1=\"%1\"").arg(I);
        Text += QStringLiteral("><b x=\"1\"/></a>");
        TXMLUnicode Xml;
        ASSERT_TRUE(Xml.LoadFromString(Text));
        ASSERT_TRUE(Xml.SetRoot());
        ASSERT_TRUE(Xml.Current()->Attributes());
        ASSERT_EQ(Xml.Current()->Attributes()->Count(), Count);
        for (int I = 0; I < Count; ++I)
            ASSERT_EQ(Xml.GetAttrib(QStringLiteral("n%1").arg(I)).AsInteger(-1), I);
        ASSERT_TRUE(Xml.MoveTo(QStringLiteral("b")));
        EXPECT_EQ(Xml.GetAttrib(QStringLiteral("x")).AsInteger(-1), 1);
    }
}

TEST(XMLUnicodeFiles, StreamToFileWritesWhatSaveToFileWrites)
{
    const auto Close = [](TXMLUnicode& X, int Times) {
        for (int I = 0; I < Times; ++I)
            X.CloseElement();
    };
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
    } Cases[] = {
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
                for (int P = 0; P < 3; ++P) {
                    X.CreateElement(QStringLiteral("playlist"));
                    X.WriteElement(QStringLiteral("name"), QStringLiteral("P & %1").arg(P));
                    X.CreateElement(QStringLiteral("content"));
                    for (int I = 0; I < P; ++I) { // the first playlist has no items
                        X.CreateElement(QStringLiteral("item"));
                        X.AddAttrib(QStringLiteral("id"), QStringLiteral("<%1>").arg(I));
                        X.WriteElement(QStringLiteral("playcount"), I);
                        X.CreateElement(QStringLiteral("fields"));
                        X.CreateElement(QStringLiteral("field"));
                        X.AddAttrib(QStringLiteral("value"), QStringLiteral("it's \"%1\"").arg(I));
                        Close(X, 3);
                    }
                    Close(X, 2);
                }
                X.CloseElement();
            } },
        { "nothing closed: the open elements are written too",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("a"));
                X.CreateElement(QStringLiteral("b"));
                X.CreateElement(QStringLiteral("c"));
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
                Close(X, 3);
            } },
        { "leaves: first in an element, after built children, into a text, at the root, none",
            [&](TXMLUnicode& X) {
                const QString N = QStringLiteral("n"), V = QStringLiteral("it's <%1> & \"so\"");
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("a"));
                X.AddAttrib(QStringLiteral("id"), 7);
                X.WriteLeaf(QStringLiteral("l"), { { N, V }, { N, QString() } }, QStringLiteral("t<1>"));
                X.WriteElement(QStringLiteral("built"), 1);
                X.CreateElement(QStringLiteral("b"));
                X.CloseElement();
                X.WriteLeaf(QStringLiteral("l"), {});
                X.CreateElement(QStringLiteral("c"), QStringLiteral("text"));
                X.WriteLeaf(QStringLiteral("l"), { { N, V } });
                Close(X, 2);
                X.WriteLeaf(QStringLiteral("l"), {}, QStringLiteral("at the root"));
                X.CreateElement(QStringLiteral("empty"));
                Close(X, 2);
            } },
        { "a leaf without a document, and into an element outside it",
            [](TXMLUnicode& X) {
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
                X.CloseElement();
                X.CreateElement(QStringLiteral("stray"));
                X.CreateElement(QStringLiteral("y"));
                X.CloseElement();
            } },
    };
    gvtest::TempAppFolder Home;
    const QString Path = Home.FilePath(QStringLiteral("Stream.xml"));
    for (const bool Declaration : { true, false })
        for (const TCase& C : Cases) {
            TXMLUnicode Whole;
            Whole.SetWriteDocType(Declaration);
            C.Build(Whole);
            TXMLUnicode Streamed;
            Streamed.SetWriteDocType(Declaration); // taken when the save starts
            ASSERT_TRUE(Streamed.StreamToFile(Path, [&] { C.Build(Streamed); })) << C.What;
            EXPECT_EQ(Home.ReadFile(QStringLiteral("Stream.xml")), Saved(Whole)) << C.What;
        }

    // Large, across many output blocks, and the streamed document stays small.
    const auto Big = [](TXMLUnicode& X) {
        X.CreateElement(QStringLiteral("items"));
        for (int I = 0; I < 20000; ++I) {
            X.CreateElement(QStringLiteral("item"));
            X.AddAttrib(QStringLiteral("id"), I);
            X.WriteElement(QStringLiteral("text"), QStringLiteral("caf\u00E9 \u20AC & <%1>").arg(I));
            X.CloseElement();
        }
        X.CloseElement();
    };
    TXMLUnicode Whole;
    Big(Whole);
    TXMLUnicode Streamed;
    ASSERT_TRUE(Streamed.StreamToFile(Path, [&] { Big(Streamed); }));
    EXPECT_EQ(Home.ReadFile(QStringLiteral("Stream.xml")), Saved(Whole));
    EXPECT_EQ(Streamed.ElementCount(), 1); // only the root was kept
}

TEST(XMLUnicodeFiles, StreamToFileFailsWithoutHarmOnMisuseAndErrors)
{
    gvtest::TempAppFolder Home;
    ASSERT_TRUE(Home.WriteFile(QStringLiteral("Stream.xml"), "old"));
    const QString Path = Home.FilePath(QStringLiteral("Stream.xml"));
    struct TCase {
        const char* What;
        std::function<void(TXMLUnicode&)> Build;
    } Cases[] = {
        { "an attribute after a child was closed: its start tag is out already",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
                X.CreateElement(QStringLiteral("c"));
                X.CreateElement(QStringLiteral("g"));
                X.WriteElement(QStringLiteral("h"), 1);
                X.CloseElement();
                X.AddAttrib(QStringLiteral("late"), 1);
            } },
        { "an attribute on an element a leaf went into",
            [](TXMLUnicode& X) {
                X.CreateElement(QStringLiteral("r"));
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
                X.SetCurrentElement(nullptr);
                X.CreateElement(QStringLiteral("late"));
                X.CloseElement();
            } },
    };
    for (const TCase& C : Cases) {
        TXMLUnicode Xml;
        EXPECT_FALSE(Xml.StreamToFile(Path, [&] { C.Build(Xml); })) << C.What;
        EXPECT_FALSE(Xml.LastError().isEmpty()) << C.What;
        EXPECT_EQ(Home.ReadFile(QStringLiteral("Stream.xml")), "old") << C.What;
    }

    // Only into an empty document.
    TXMLUnicode Used;
    Used.CreateElement(QStringLiteral("r"));
    EXPECT_FALSE(Used.StreamToFile(Path, [] {}));
    EXPECT_EQ(Home.ReadFile(QStringLiteral("Stream.xml")), "old");

    // What Build throws reaches the caller; the old file stays.
    TXMLUnicode Thrower;
    EXPECT_THROW(Thrower.StreamToFile(Path,
                     [&] {
                         Thrower.CreateElement(QStringLiteral("r"));
                         throw std::out_of_range("no such field");
                     }),
        std::out_of_range);
    EXPECT_EQ(Home.ReadFile(QStringLiteral("Stream.xml")), "old");

    // A folder in the way.
    TXMLUnicode Blocked;
    ASSERT_TRUE(QDir(Home.Path()).mkdir(QStringLiteral("Sources.xml")));
    EXPECT_FALSE(Blocked.StreamToFile(
        Home.FilePath(QStringLiteral("Sources.xml")), [&] { Blocked.CreateElement(QStringLiteral("r")); }));
    EXPECT_FALSE(Blocked.LastError().isEmpty());
}
