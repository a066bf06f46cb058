/*
 * Drives TXMLi, an interface layer over an XML document, both around a document the test made and
 * with one the wrapper owns. The first test writes through IXML, finishes and saves on the
 * document itself, then loads the bytes into a second document and reads them through another
 * wrapper. Wrapper and document work on one current element, so creating, moving and closing have
 * to keep their order. The second test follows the reference count of an element that a lookup
 * hands out.
 */
#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLi.h"

#include <gtest/gtest.h>

namespace {

// Fills a document through the plug-in interface only.
void WriteThroughInterface(IXML& Xml)
{
    Xml.CreateElement(QStringLiteral("config"));
    Xml.AddAttrib(QStringLiteral("s"), "v");
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a signed path would show
    // in the saved text.
    Xml.AddAttrib(QStringLiteral("c"), quint32(4000000000u));
    Xml.AddAttrib(QStringLiteral("f"), 1.5);
    Xml.WriteElement(QStringLiteral("query"), "a&b");
    Xml.WriteElement(QStringLiteral("max"), 25);
    Xml.WriteElement(QStringLiteral("auto"), true);
    Xml.WriteElementHex(QStringLiteral("colour"), 0xFF8000, 6);
    // The argument is the text, not an element name: it is saved as a bare CDATA section directly
    // inside config.
    Xml.WriteCDATAElement(QStringLiteral("raw"));
    // Closes config only. The elements opened before the call stay open for the caller to close.
    Xml.CloseElement();
}

} // namespace

TEST(XMLi, WrapperForwardsAndDoesNotCount)
{
    TXMLUnicode doc;
    doc.CreateElement(QStringLiteral("source"));
    doc.CreateElement(QStringLiteral("plugin"));
    {
        TXMLi wrapper(&doc);
        EXPECT_FALSE(wrapper.OwnsXML());
        // The wrapper lives on the stack, so its scope ends it and no count does; -1 stands where
        // a count would be.
        EXPECT_EQ(wrapper.AddRef(), -1);
        EXPECT_EQ(wrapper.Release(), -1);
        IXML* xml = nullptr;
        ASSERT_EQ(wrapper.QueryInterface(IXML::IID, reinterpret_cast<void**>(&xml)), 0);
        EXPECT_EQ(xml->GetInstance(), &wrapper);
        WriteThroughInterface(*xml);
    } // the wrapper goes, the document stays
    doc.CloseElement();
    doc.CloseElement();
    QByteArray bytes;
    ASSERT_TRUE(doc.SaveToString(bytes));
    EXPECT_EQ(bytes,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<source>\r\n<plugin>\r\n"
                   "<config s=\"v\" c=\"4000000000\" f=\"1.5\">\r\n<query>a&amp;b</query>\r\n"
                   "<max>25</max>\r\n<auto>1</auto>\r\n<colour>FF8000</colour>\r\n"
                   "<![CDATA[raw]]>\r\n</config>\r\n</plugin>\r\n</source>"));

    TXMLUnicode back;
    ASSERT_TRUE(back.LoadFromBuffer(bytes.constData(), bytes.size()));
    TXMLi reader(&back);
    // Makes config the current element, from which the lookups below start.
    EXPECT_TRUE(reader.MoveTo(QStringLiteral("config"), true));
    EXPECT_TRUE(reader.ElementExists(QStringLiteral("max")));
    EXPECT_EQ(reader.TextByName(QStringLiteral("query"))->AsString(QString()), QStringLiteral("a&b"));
    EXPECT_EQ(reader.TextByName(QStringLiteral("max"))->AsInteger(0), 25);
    EXPECT_TRUE(reader.TextByName(QStringLiteral("auto"))->AsBool(false));
    EXPECT_EQ(reader.TextByName(QStringLiteral("colour"))->AsDWORDHex(0), 0xFF8000u);
    // A missing name still gives an object, so the call can be chained and the conversion returns
    // the default passed in.
    EXPECT_EQ(reader.TextByName(QStringLiteral("missing"))->AsInteger(-3), -3);
    EXPECT_EQ(reader.GetAttrib(QStringLiteral("c"))->AsDWORD(0), 4000000000u);
    EXPECT_EQ(reader.GetAttrib(QStringLiteral("s"))->AsString(QString()), QStringLiteral("v"));
    EXPECT_EQ(reader.GetAttrib(QStringLiteral("missing"))->AsInt64(-4), -4);
    reader.PushBookMark();
    EXPECT_TRUE(reader.Next(QStringLiteral("max")));
    reader.PopBookMark();
    EXPECT_EQ(back.Current()->Name(), QStringLiteral("config"));
}

TEST(XMLi, ReaderWrappersAreCounted)
{
    TXMLi owner; // owns its own document
    EXPECT_TRUE(owner.OwnsXML());
    owner.XML()->CreateElement(QStringLiteral("r"));
    owner.XML()->WriteElement(QStringLiteral("v"), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    TInterfacePtr<IXMLElement> text = owner.TextByName(QStringLiteral("v"));
    EXPECT_EQ(text->AddRef(), 2); // the pointer holds one reference
    EXPECT_EQ(text->Release(), 1);
    TInterfacePtr<IXMLElement> copy = text;
    // One reference each for text and copy, and this call makes three. The Release below must
    // balance it, or the element would outlive both pointers.
    EXPECT_EQ(copy->AddRef(), 3);
    copy->Release();
    QUuid g;
    EXPECT_TRUE(text->AsGUID(g));
    EXPECT_EQ(g, QUuid::fromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    void* other = nullptr;
    EXPECT_EQ(text->QueryInterface(IXML::IID, &other), -1);
    EXPECT_EQ(other, nullptr);
}
