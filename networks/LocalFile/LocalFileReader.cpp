#include "networks/LocalFile/LocalFileReader.h"

#include "content/TContentItem.h"
#include "feeds/TFeedReading.h"
#include "foundation/Csv.h"
#include "networks/TNetworkSource.h"
#include "networks/WebFeed/WebFeedReader.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

TPictureResolver LocalPictures(const QString& Folder)
{
    const QString folder = QFileInfo(Folder).canonicalFilePath();
    const TPictureResolver web = WebPictures();
    return [folder, web](const QString& Address, QString& Problem) -> QString {
        const QString address = Address.trimmed();
        const QUrl url(address);
        if (url.scheme() == u"http" || url.scheme() == u"https")
            return web(address, Problem);
        // One letter before ":" is a drive, not a scheme.
        if (url.scheme().size() > 1 && !url.isLocalFile()) {
            Problem = QStringLiteral("the picture \"%1\" is neither a web address nor a file").arg(address);
            return {};
        }
        const QString path = url.isLocalFile() ? url.toLocalFile() : address;
        const QString absolute = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
        // A link inside the folder may still lead out of it.
        const QString real = QFileInfo::exists(absolute) ? QFileInfo(absolute).canonicalFilePath() : absolute;
        if (folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/'))) {
            Problem = QStringLiteral("the picture \"%1\" lies outside the file's folder").arg(address);
            return {};
        }
        return QUrl::fromLocalFile(real).toString();
    };
}

namespace {

void ReadCsv(const QString& Text, const TPictureResolver& Pictures, const QString& SourceName,
    TFeedReading& Reading, TNetworkFindings& Findings)
{
    const QList<TCsvRecord> records = ReadCsvRecords(Text);
    if (records.isEmpty()) {
        Findings.Problem = QStringLiteral("the file is empty");
        return;
    }
    QStringList header;
    for (const QString& name : records.first().Cells)
        header << name.trimmed().toLower();
    const qsizetype idColumn = header.indexOf(QStringLiteral("id"));
    const qsizetype textColumn = header.indexOf(QStringLiteral("text"));
    if (idColumn < 0 || textColumn < 0) {
        Findings.Problem = QStringLiteral("the header row (row 1) names no \"id\" or no \"text\" column");
        return;
    }
    for (qsizetype r = 1; r < records.size(); ++r) {
        const TCsvRecord& record = records[r];
        const auto skip = [&](const QString& Reason) {
            Findings.Problems << QStringLiteral("row %1 skipped: %2").arg(record.Row).arg(Reason);
        };
        if (!record.Error.isEmpty()) {
            skip(record.Error);
            continue;
        }
        if (record.Cells.size() > header.size()) {
            skip(QStringLiteral("it has %1 cells but the header names %2 columns")
                     .arg(record.Cells.size())
                     .arg(header.size()));
            continue;
        }
        const QString id = record.Cells.value(idColumn).trimmed();
        if (id.isEmpty()) {
            skip(QStringLiteral("it has no id"));
            continue;
        }
        TNetworkPost post(Reading, Pictures, id);
        post.Text(record.Cells.value(textColumn));
        if (!post.HasText()) {
            skip(QStringLiteral("it has no text"));
            continue;
        }
        QString source = SourceName;
        for (qsizetype c = 0; c < header.size() && c < record.Cells.size(); ++c) {
            const QString& name = header[c];
            const QString& value = record.Cells[c];
            if (c == idColumn || c == textColumn || name.isEmpty())
                continue;
            if (name == fnAvatar)
                post.Avatar(value);
            else if (name == fnAttachment)
                post.Attachment(value);
            else if (name == fnSource)
                source = value.trimmed().isEmpty() ? SourceName : value;
            else if (name == fnName)
                post.Name(value);
            else if (name == fnLocation)
                post.Location(value);
            else if (name == fnScreenName)
                post.Field(fnScreenName, Reading.Clean(value), ftText);
            else if (name == QLatin1String("posted") || name == QLatin1String("link"))
                post.Field(name, value, ftOther);
            else
                post.Field(name, Reading.Clean(value), ftText);
        }
        post.Source(source);
        for (const QString& problem : post.Problems())
            Findings.Problems << QStringLiteral("row %1: %2").arg(record.Row).arg(problem);
        post.Deliver(Reading);
    }
}

} // namespace

void ReadLocalFile(const QByteArray& Body, const QString& Folder, const QString& SourceName,
    TFeedReading& Reading, TNetworkFindings& Findings)
{
    const TPictureResolver pictures = LocalPictures(Folder);
    const QByteArray start = Body.left(256).trimmed();
    const bool bom = start.startsWith("\xEF\xBB\xBF");
    const char first = start.size() > (bom ? 3 : 0) ? start[bom ? 3 : 0] : 0;
    if (first == '{' || first == '<') {
        ReadWebFeed(Body, Reading, pictures, SourceName, Findings);
        return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(Body);
    if (utf8.hasError()) {
        Findings.Problem = QStringLiteral("the file is not UTF-8 text");
        return;
    }
    ReadCsv(text, pictures, SourceName, Reading, Findings);
}
