#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLi.h"

#include <gtest/gtest.h>

namespace {

// Fills a document through the plug-in interface only.
void WriteThroughInterface(IXML& Xml)
{
    Xml.CreateElement(QStringLiteral("config"));
    Xml.AddAttrib(QStringLiteral("s"), "v");
    Xml.AddAttrib(QStringLiteral("c"), quint32(4000000000u));
    Xml.AddAttrib(QStringLiteral("f"), 1.5);
    Xml.WriteElement(QStringLiteral("query"), "a&b");
    Xml.WriteElement(QStringLiteral("max"), 25);
    Xml.WriteElement(QStringLiteral("auto"), true);
    Xml.WriteElementHex(QStringLiteral("colour"), 0xFF8000, 6);
    Xml.WriteCDATAElement(QStringLiteral("raw"));
    Xml.CloseElement();
}

} // namespace

TEST(XMLi, WrapperForwardsAndDoesNotCount)
{
    TXMLUnicode Doc;
    Doc.CreateElement(QStringLiteral("source"));
    Doc.CreateElement(QStringLiteral("plugin"));
    {
        TXMLi Wrapper(&Doc);
        EXPECT_FALSE(Wrapper.OwnsXML());
        EXPECT_EQ(Wrapper.AddRef(), -1);
        EXPECT_EQ(Wrapper.Release(), -1);
        IXML* Xml = nullptr;
        ASSERT_EQ(Wrapper.QueryInterface(IXML::IID, reinterpret_cast<void**>(&Xml)), 0);
        EXPECT_EQ(Xml->GetInstance(), &Wrapper);
        WriteThroughInterface(*Xml);
    } // the wrapper goes, the document stays
    Doc.CloseElement();
    Doc.CloseElement();
    QByteArray Bytes;
    ASSERT_TRUE(Doc.SaveToString(Bytes));
    EXPECT_EQ(Bytes,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<source>\r\n<plugin>\r\n"
                   "<config s=\"v\" c=\"4000000000\" f=\"1.5\">\r\n<query>a&amp;b</query>\r\n"
                   "<max>25</max>\r\n<auto>1</auto>\r\n<colour>FF8000</colour>\r\n"
                   "<![CDATA[raw]]>\r\n</config>\r\n</plugin>\r\n</source>"));

    TXMLUnicode Back;
    ASSERT_TRUE(Back.LoadFromBuffer(Bytes.constData(), Bytes.size()));
    TXMLi Reader(&Back);
    EXPECT_TRUE(Reader.MoveTo(QStringLiteral("config"), true));
    EXPECT_TRUE(Reader.ElementExists(QStringLiteral("max")));
    EXPECT_EQ(Reader.TextByName(QStringLiteral("query"))->AsString(QString()), QStringLiteral("a&b"));
    EXPECT_EQ(Reader.TextByName(QStringLiteral("max"))->AsInteger(0), 25);
    EXPECT_TRUE(Reader.TextByName(QStringLiteral("auto"))->AsBool(false));
    EXPECT_EQ(Reader.TextByName(QStringLiteral("colour"))->AsDWORDHex(0), 0xFF8000u);
    EXPECT_EQ(Reader.TextByName(QStringLiteral("missing"))->AsInteger(-3), -3);
    EXPECT_EQ(Reader.GetAttrib(QStringLiteral("c"))->AsDWORD(0), 4000000000u);
    EXPECT_EQ(Reader.GetAttrib(QStringLiteral("s"))->AsString(QString()), QStringLiteral("v"));
    EXPECT_EQ(Reader.GetAttrib(QStringLiteral("missing"))->AsInt64(-4), -4);
    Reader.PushBookMark();
    EXPECT_TRUE(Reader.Next(QStringLiteral("max")));
    Reader.PopBookMark();
    EXPECT_EQ(Back.Current()->Name(), QStringLiteral("config"));
}

TEST(XMLi, ReaderWrappersAreCounted)
{
    TXMLi Owner; // owns its own document
    EXPECT_TRUE(Owner.OwnsXML());
    Owner.XML()->CreateElement(QStringLiteral("r"));
    Owner.XML()->WriteElement(QStringLiteral("v"), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    TInterfacePtr<IXMLElement> Text = Owner.TextByName(QStringLiteral("v"));
    EXPECT_EQ(Text->AddRef(), 2); // the pointer holds one reference
    EXPECT_EQ(Text->Release(), 1);
    TInterfacePtr<IXMLElement> Copy = Text;
    EXPECT_EQ(Copy->AddRef(), 3);
    Copy->Release();
    QUuid G;
    EXPECT_TRUE(Text->AsGUID(G));
    EXPECT_EQ(G, QUuid::fromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    void* Other = nullptr;
    EXPECT_EQ(Text->QueryInterface(IXML::IID, &Other), -1);
    EXPECT_EQ(Other, nullptr);
}
