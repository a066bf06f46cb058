#include "foundation/TXML.h"
#include "tests/foundation/XMLDump.h"
#include "tests/support/TempAppFolder.h"

#include <gtest/gtest.h>

TEST(XMLOld, EscapesWhenStoredAndWritesWithoutLineBreaks)
{
    TXML Xml;
    Xml.CreateElement(QStringLiteral("config"), QStringLiteral("a<b"));
    Xml.AddAttrib(QStringLiteral("name"), "x&y");
    Xml.AddAttrib(QStringLiteral("n"), 3);
    Xml.WriteElement(QStringLiteral("text"), "1<2 & 'q'");
    Xml.WriteElement(QStringLiteral("empty"), QString());
    Xml.CreateElement(QStringLiteral("gpi"));
    Xml.WriteElement(QStringLiteral("on"), true);
    Xml.CloseElement();
    Xml.CloseElement();
    // Stored escaped, unlike TXMLUnicode.
    Xml.SetRoot();
    EXPECT_EQ(Xml.TextByName(QStringLiteral("text")).Value(), QStringLiteral("1&lt;2 &amp; &apos;q&apos;"));
    EXPECT_EQ(Xml.SaveToBytes(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "<config name=\"x&amp;y\" n=\"3\">a<b<text>1&lt;2 &amp; &apos;q&apos;</text>"
                   "<empty/><gpi><on>1</on></gpi></config>"));
}

TEST(XMLOld, LoaderWorksOnBytes)
{
    struct TCase {
        const char* Input;
        std::string Tree;
    } Cases[] = {
        { "<c a=\"&amp;lt;\">&gt;&lt;&quot;&amp;&apos;&#39;</c>", "c[a=&lt;]\"><\"&''\"" },
        { "<c>caf\xC3\xA9</c>", "c\"caf\u00E9\"" },
        { "<c>&eacute;</c>", "c\"&eacute;\"" },
        { "<c a=\"1>2\"/>", "c\"2\"/>\"" }, // no quoted-value state: ">" ends the tag
        { "<c><![CDATA[x]]></c>", "c(![CDATA[x]])" }, // no CDATA: a tag like any other
        { "<?xml version=\"1.0\"?><c><d/>t</c>", "c\"t\"(d)" },
    };
    for (const TCase& C : Cases) {
        TXML Xml;
        ASSERT_TRUE(Xml.LoadFromBuffer(C.Input)) << C.Input;
        EXPECT_EQ(XMLDump(Xml.Root()), C.Tree) << C.Input;
    }
    TXML Bad;
    EXPECT_FALSE(Bad.LoadFromBuffer("</c>"));
    EXPECT_EQ(Bad.Root(), nullptr);
}

TEST(XMLOld, FileRoundTrip)
{
    gvtest::TempAppFolder Home;
    const QString Path = Home.FilePath(QStringLiteral("Config.xml"));
    TXML Xml;
    Xml.CreateElement(QStringLiteral("config"));
    Xml.WriteElement(QStringLiteral("path"), "C:\\a & b \u00E9");
    Xml.WriteElement(QStringLiteral("interval"), 250);
    Xml.CloseElement();
    ASSERT_TRUE(Xml.SaveToFile(Path));
    EXPECT_EQ(Home.ReadFile(QStringLiteral("Config.xml")), Xml.SaveToBytes());

    TXML Back;
    ASSERT_TRUE(Back.LoadFromFile(Path));
    Back.SetRoot();
    EXPECT_EQ(Back.TextByName(QStringLiteral("path")).AsString(), QStringLiteral("C:\\a & b \u00E9"));
    EXPECT_EQ(Back.TextByName(QStringLiteral("interval")).AsInteger(0), 250);
    EXPECT_FALSE(Back.LoadFromFile(Home.FilePath(QStringLiteral("none.xml"))));
    EXPECT_FALSE(Xml.SaveToFile(Home.FilePath(QStringLiteral("no/such/Config.xml"))));
    EXPECT_FALSE(Xml.LastError().isEmpty());
}
