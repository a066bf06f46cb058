/*
 * Checks the older XML document class, which differs from TXMLUnicode in that it stores written
 * text in escaped form, puts text before the children and adds no line breaks between elements.
 * The tests build a document with the create, write and close calls, or load one from bytes, and
 * compare the saved bytes or the XMLDump picture of the tree.
 */
#include "foundation/TXML.h"
#include "tests/foundation/XMLDump.h"
#include "tests/support/TempAppFolder.h"

#include <gtest/gtest.h>

TEST(XMLOld, EscapesWhenStoredAndWritesWithoutLineBreaks)
{
    TXML xml;
    // Text given to CreateElement is taken as it is, so this "<" reaches the output unescaped,
    // while WriteElement and AddAttrib escape theirs.
    xml.CreateElement(QStringLiteral("config"), QStringLiteral("a<b"));
    xml.AddAttrib(QStringLiteral("name"), "x&y");
    xml.AddAttrib(QStringLiteral("n"), 3);
    xml.WriteElement(QStringLiteral("text"), "1<2 & 'q'");
    xml.WriteElement(QStringLiteral("empty"), QString());
    xml.CreateElement(QStringLiteral("gpi"));
    xml.WriteElement(QStringLiteral("on"), true);
    xml.CloseElement();
    xml.CloseElement();
    // Stored escaped, unlike TXMLUnicode.
    xml.SetRoot();
    EXPECT_EQ(xml.TextByName(QStringLiteral("text")).Value(), QStringLiteral("1&lt;2 &amp; &apos;q&apos;"));
    EXPECT_EQ(xml.SaveToBytes(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<config name=\"x&amp;y\" n=\"3\">a<b<text>1&lt;2 &amp; &apos;q&apos;</text>"
                   "<empty/><gpi><on>1</on></gpi></config>"));
}

TEST(XMLOld, LoaderWorksOnBytes)
{
    // Entities are decoded once: "&amp;lt;" becomes "&lt;" and stays so. Numeric references and
    // the five basic names are decoded; "&eacute;" is left as text.
    struct TCase {
        const char* Input;
        std::string Tree;
    } cases[] = {
        { "<c a=\"&amp;lt;\">&gt;&lt;&quot;&amp;&apos;&#39;</c>", "c[a=&lt;]\"><\"&''\"" },
        { "<c>caf\xC3\xA9</c>", "c\"caf\u00E9\"" },
        { "<c>&eacute;</c>", "c\"&eacute;\"" },
        { "<c a=\"1>2\"/>", "c\"2\"/>\"" }, // no quoted-value state: ">" ends the tag
        { "<c><![CDATA[x]]></c>", "c(![CDATA[x]])" }, // no CDATA: a tag like any other
        { "<?xml version=\"1.0\"?><c><d/>t</c>", "c\"t\"(d)" },
    };
    for (const TCase& c : cases) {
        TXML xml;
        ASSERT_TRUE(xml.LoadFromBuffer(c.Input)) << c.Input;
        EXPECT_EQ(XMLDump(xml.Root()), c.Tree) << c.Input;
    }
    // A closing tag with nothing open before it makes the load fail and leaves no root.
    TXML bad;
    EXPECT_FALSE(bad.LoadFromBuffer("</c>"));
    EXPECT_EQ(bad.Root(), nullptr);
}

TEST(XMLOld, FileRoundTrip)
{
    gvtest::TempAppFolder home;
    const QString path = home.FilePath(QStringLiteral("Config.xml"));
    TXML xml;
    xml.CreateElement(QStringLiteral("config"));
    xml.WriteElement(QStringLiteral("path"), "C:\\a & b \u00E9");
    xml.WriteElement(QStringLiteral("interval"), 250);
    xml.CloseElement();
    ASSERT_TRUE(xml.SaveToFile(path));
    EXPECT_EQ(home.ReadFile(QStringLiteral("Config.xml")), xml.SaveToBytes());

    // Loading decodes what saving escaped, so the "&" in the path comes back plain here, although
    // the writing document holds it as "&amp;".
    TXML back;
    ASSERT_TRUE(back.LoadFromFile(path));
    back.SetRoot();
    EXPECT_EQ(back.TextByName(QStringLiteral("path")).AsString(), QStringLiteral("C:\\a & b \u00E9"));
    EXPECT_EQ(back.TextByName(QStringLiteral("interval")).AsInteger(0), 250);
    EXPECT_FALSE(back.LoadFromFile(home.FilePath(QStringLiteral("none.xml"))));
    EXPECT_FALSE(xml.SaveToFile(home.FilePath(QStringLiteral("no/such/Config.xml"))));
    EXPECT_FALSE(xml.LastError().isEmpty());
}
