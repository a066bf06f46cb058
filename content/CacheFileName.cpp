#include "content/CacheFileName.h"

#include "foundation/AppFolder.h"

#include <QCryptographicHash>
#include <QDir>

namespace {
// ext4 and most file systems allow 255 bytes; the margin leaves room for the download's
// temporary name.
constexpr int MaxNameBytes = 200;
constexpr int MaxExtensionBytes = 32;
constexpr int CutStemChars = 120;

QString Escape(const QString& Text, bool EscapeLeadingDot)
{
    QString out;
    out.reserve(Text.size());
    for (int i = 0; i < Text.size(); ++i) {
        const QChar ch = Text.at(i);
        const ushort code = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += Text.at(++i);
            continue;
        }
        const bool unsafe = ch == u'/' || ch == u'\\' || ch == u'%' || ch == u'~' || ch.isSurrogate()
            || ch.category() == QChar::Other_Control || (EscapeLeadingDot && i == 0 && ch == u'.');
        if (!unsafe)
            out += ch;
        else if (code <= 0xFF)
            out += QLatin1Char('%') + QString::number(code, 16).toUpper().rightJustified(2, u'0');
        else
            out += QStringLiteral("%u") + QString::number(code, 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

int Utf8Size(const QString& Text)
{
    return int(Text.toUtf8().size());
}
} // namespace

QString CacheFolderPath(const QString& ConfiguredFolder)
{
    QString folder = QDir::cleanPath(QDir(ApplicationFolder()).absoluteFilePath(ConfiguredFolder));
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

QString SafeCacheName(const QString& ID, TCachedImageType ImageType, const QString& Extension)
{
    QString stem = Escape(ID, true);
    if (ImageType == citAttachment)
        stem += QStringLiteral("_attach");
    QString extension = Escape(Extension, stem.isEmpty());
    const bool extensionTooLong = Utf8Size(extension) > MaxExtensionBytes;
    if (extensionTooLong)
        extension.clear();
    if (extensionTooLong || Utf8Size(stem) + Utf8Size(extension) > MaxNameBytes) {
        stem.truncate(CutStemChars);
        while (Utf8Size(stem) > CutStemChars)
            stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        const QString whole = ID + QChar(0) + QString::number(int(ImageType)) + QChar(0) + Extension;
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(whole.utf16()), whole.size() * 2));
        stem += QLatin1Char('~') + QString::fromLatin1(hash.result().toHex());
    }
    const QString name = stem + extension;
    // "%_" is no escape Escape writes, so the empty name cannot meet a real one.
    return name.isEmpty() ? QStringLiteral("%_") : name;
}

QString CacheFileName(
    const QString& Folder, const QString& ID, TCachedImageType ImageType, const QString& Extension)
{
    return CacheFolderPath(Folder) + QLatin1Char('/') + SafeCacheName(ID, ImageType, Extension);
}
