#include "feeds/Twitter/TTwitterConfig.h"

#include "feeds/Twitter/TTwitterSource.h"
#include "foundation/TXMLi.h"

TTwitterConfig::TTwitterConfig(TTwitterSource* Source)
    : FSource(Source)
{
}

bool TTwitterConfig::LoadFromXML(IXML* Xml)
{
    Xml->PushBookMark();
    // Without a "config" child the reads below find nothing and take their defaults.
    Xml->MoveTo(QStringLiteral("config"), false);
    FToken = Xml->TextByName(QStringLiteral("token"))->AsString(QString());
    const QString legacySecret = Xml->TextByName(QStringLiteral("key"))->AsString(QString());
    FStripHttp = Xml->TextByName(QStringLiteral("striphttp"))->AsBool(true);
    FStripNonAscii = Xml->TextByName(QStringLiteral("stripnonascii"))->AsBool(true);
    FQuery = Xml->TextByName(QStringLiteral("q"))->AsString(QString());
    FClearItems = Xml->TextByName(QStringLiteral("clear"))->AsBool(false);
    FExcludeRetweets = Xml->TextByName(QStringLiteral("exretweets"))->AsBool(true);
    const int mode = Xml->TextByName(QStringLiteral("mode"))->AsInteger(0);
    FResultMode = mode >= tsmMixed && mode <= tsmPopular ? TwitterSearchMode(mode) : tsmMixed;
    FMaxResults = Xml->TextByName(QStringLiteral("maxresults"))->AsInteger(15);
    // An empty element is the operator's "Any Language"; only a missing one means English.
    FLanguage = Xml->ElementExists(QStringLiteral("lang"))
        ? Xml->TextByName(QStringLiteral("lang"))->AsString(QString()).trimmed()
        : QStringLiteral("en");
    Xml->PopBookMark();

    if (!legacySecret.isEmpty()) {
        FSecret = legacySecret;
        FStoredSecret.clear(); // moved into the store at the next save
    } else {
        FSecret
            = FToken.isEmpty() || !FSource ? QString() : FSource->SecretStore().Read(FSource->SecretKey());
        FStoredSecret = FSecret;
    }
    if (FSource) {
        if (!FToken.isEmpty() && !FSecret.isEmpty())
            FSource->Twitter().SetStoredLogin(FToken, FSecret);
        FSource->StartTimer();
    }
    return true;
}

void TTwitterConfig::SaveToXML(IXML* Xml)
{
    if (FSource && FSecret != FStoredSecret) {
        const QString key = FSource->SecretKey();
        if (!key.isEmpty()
            && (FSource->SecretStore().Write(key, FSecret) != TFeedSecretStore::spNone || FSecret.isEmpty()))
            FStoredSecret = FSecret;
    }
    Xml->CreateElement(QStringLiteral("config"));
    Xml->WriteElement(QStringLiteral("token"), FToken);
    Xml->WriteElement(QStringLiteral("striphttp"), FStripHttp);
    Xml->WriteElement(QStringLiteral("stripnonascii"), FStripNonAscii);
    Xml->WriteElement(QStringLiteral("q"), FQuery);
    Xml->WriteElement(QStringLiteral("clear"), FClearItems);
    Xml->WriteElement(QStringLiteral("exretweets"), FExcludeRetweets);
    Xml->WriteElement(QStringLiteral("mode"), qint32(FResultMode));
    Xml->WriteElement(QStringLiteral("maxresults"), qint32(FMaxResults));
    Xml->WriteElement(QStringLiteral("lang"), FLanguage);
    Xml->CloseElement();
}
