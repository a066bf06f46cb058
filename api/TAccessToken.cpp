#include "api/TAccessToken.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QByteArray RandomBytes(int Count)
{
    QByteArray bytes(Count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

QString TAccessToken::Generate()
{
    return QString::fromLatin1(
        RandomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void TAccessToken::Store(const QString& Token, TControlApiSettings& Settings)
{
    Store(Token, Settings.TokenHash, Settings.TokenSalt);
}

void TAccessToken::Store(const QString& Token, QString& HashText, QString& Salt)
{
    const QByteArray salt = RandomBytes(16);
    Salt = QString::fromLatin1(salt.toHex());
    HashText = QString::fromLatin1(Hash(salt, Token.toUtf8()).toHex());
}

bool TAccessToken::Matches(const QByteArray& Presented, const TControlApiSettings& Settings)
{
    return Matches(Presented, Settings.TokenHash, Settings.TokenSalt);
}

bool TAccessToken::Matches(const QByteArray& Presented, const QString& HashText, const QString& Salt)
{
    if (HashText.isEmpty() || Salt.isEmpty())
        return false;
    const QByteArray expected = QByteArray::fromHex(HashText.toLatin1());
    const QByteArray actual = Hash(QByteArray::fromHex(Salt.toLatin1()), Presented);
    if (expected.size() != actual.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ actual[i]);
    return difference == 0;
}

QByteArray TAccessToken::Hash(const QByteArray& Salt, const QByteArray& Token)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(Salt);
    hash.addData(Token);
    return hash.result();
}
