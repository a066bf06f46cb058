#include "networks/WebFeed/WebFeedReader.h"

#include "feeds/TFeedReading.h"
#include "networks/HtmlText.h"
#include "networks/NetworkJson.h"
#include "networks/TNetworkSource.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const QString AtomNs = QStringLiteral("http://www.w3.org/2005/Atom");
const QString MediaNs = QStringLiteral("http://search.yahoo.com/mrss/");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString ContentNs = QStringLiteral("http://purl.org/rss/1.0/modules/content/");
const QString Rss1Ns = QStringLiteral("http://purl.org/rss/1.0/");

// One entry as the document gives it, before the feed-wide values fill its gaps.
struct TEntry {
    QString ID;
    QString Title;
    QString Description;
    QString Content;
    QString Author;
    QString AuthorAvatar;
    QString Link;
    QString Date;
    QString ImageEnclosure;
    QString MediaImage;
    QString MediaThumbnail;
    QString JsonImage;
};

struct TFeedWide {
    QString Title;
    QString Image;
    QString Author;
    QString AuthorAvatar;
};

bool IsImageType(const QString& Type)
{
    return Type.trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
}

// The src of the first <img> of an HTML text.
QString FirstImage(const QString& Html)
{
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = img.match(Html);
    return match.hasMatch() ? DecodeEntities(match.captured(1)) : QString();
}

// An RSS author is often "mail@example.com (Name)": the name then.
QString RssAuthorName(const QString& Author)
{
    static const QRegularExpression named(QStringLiteral("^\\S+@\\S+\\s*\\((.+)\\)\\s*$"));
    const QRegularExpressionMatch match = named.match(Author.trimmed());
    return match.hasMatch() ? match.captured(1) : Author;
}

// Everything the element holds as text, markup included for an XHTML Atom text.
QString ElementText(QXmlStreamReader& Xml)
{
    const bool xhtml = Xml.attributes().value(QLatin1String("type")) == QLatin1String("xhtml");
    if (!xhtml)
        return Xml.readElementText(QXmlStreamReader::IncludeChildElements);
    QString text;
    int depth = 1;
    while (depth > 0 && !Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            text += QLatin1Char('<') + Xml.name().toString() + QLatin1Char('>');
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth > 0)
                text += QStringLiteral("</") + Xml.name().toString() + QLatin1Char('>');
            break;
        case QXmlStreamReader::Characters:
            text += Xml.text().toString().toHtmlEscaped();
            break;
        default:
            break;
        }
    }
    return text;
}

void ReadMedia(QXmlStreamReader& Xml, TEntry& Entry)
{
    const auto name = Xml.name();
    const QXmlStreamAttributes attributes = Xml.attributes();
    const QString url = attributes.value(QLatin1String("url")).toString();
    if (name == QLatin1String("content")) {
        if (Entry.MediaImage.isEmpty() && !url.isEmpty()
            && (attributes.value(QLatin1String("medium")) == QLatin1String("image")
                || IsImageType(attributes.value(QLatin1String("type")).toString())))
            Entry.MediaImage = url;
        // A media:content may hold its own media:thumbnail; read on.
        return;
    }
    if (name == QLatin1String("thumbnail") && Entry.MediaThumbnail.isEmpty())
        Entry.MediaThumbnail = url;
}

// The children of an Atom or RSS author element: its name.
QString AuthorName(QXmlStreamReader& Xml)
{
    QString name;
    while (Xml.readNextStartElement()) {
        if (Xml.name() == QLatin1String("name"))
            name = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            Xml.skipCurrentElement();
    }
    return name;
}

// False when the document ends (or breaks) before the entry's end tag: a half entry is no post.
bool ReadXmlEntry(QXmlStreamReader& Xml, bool Atom, TEntry& Entry)
{
    while (!Xml.atEnd()) {
        const QXmlStreamReader::TokenType token = Xml.readNext();
        if (token == QXmlStreamReader::EndElement && Xml.name() == QLatin1String(Atom ? "entry" : "item")
            && (Atom ? Xml.namespaceUri() == AtomNs : Xml.namespaceUri() != AtomNs))
            return true;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto ns = Xml.namespaceUri();
        const auto name = Xml.name();
        if (ns == MediaNs) {
            ReadMedia(Xml, Entry);
            continue;
        }
        if (ns == DcNs) {
            if (name == QLatin1String("creator") && Entry.Author.isEmpty())
                Entry.Author = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == QLatin1String("date") && Entry.Date.isEmpty())
                Entry.Date = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            continue;
        }
        if (ns == ContentNs) {
            if (name == QLatin1String("encoded"))
                Entry.Content = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            continue;
        }
        const QXmlStreamAttributes attributes = Xml.attributes();
        if (Atom && ns == AtomNs) {
            if (name == QLatin1String("id"))
                Entry.ID = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == QLatin1String("title"))
                Entry.Title = ElementText(Xml);
            else if (name == QLatin1String("summary"))
                Entry.Description = ElementText(Xml);
            else if (name == QLatin1String("content"))
                Entry.Content = ElementText(Xml);
            else if (name == QLatin1String("author")) {
                const QString author = AuthorName(Xml);
                if (Entry.Author.isEmpty())
                    Entry.Author = author;
            } else if (name == QLatin1String("published"))
                Entry.Date = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == QLatin1String("updated") && Entry.Date.isEmpty())
                Entry.Date = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (name == QLatin1String("link")) {
                const auto rel = attributes.value(QLatin1String("rel"));
                const QString href = attributes.value(QLatin1String("href")).toString();
                if ((rel.isEmpty() || rel == QLatin1String("alternate")) && Entry.Link.isEmpty())
                    Entry.Link = href;
                else if (rel == QLatin1String("enclosure") && Entry.ImageEnclosure.isEmpty()
                    && IsImageType(attributes.value(QLatin1String("type")).toString()))
                    Entry.ImageEnclosure = href;
            }
            continue;
        }
        if (Atom || !(ns.isEmpty() || ns == Rss1Ns))
            continue;
        if (name == QLatin1String("title"))
            Entry.Title = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("description"))
            Entry.Description = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("link"))
            Entry.Link = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("guid"))
            Entry.ID = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("pubDate"))
            Entry.Date = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (name == QLatin1String("author"))
            Entry.Author = RssAuthorName(Xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else if (name == QLatin1String("enclosure") && Entry.ImageEnclosure.isEmpty()
            && IsImageType(attributes.value(QLatin1String("type")).toString()))
            Entry.ImageEnclosure = attributes.value(QLatin1String("url")).toString();
    }
    return false;
}

// Reads the feed-wide element at the reader whole (title, image or icon, author); false, and
// nothing read, for any other element.
bool ReadFeedWide(QXmlStreamReader& Xml, bool Atom, TFeedWide& Feed)
{
    const auto name = Xml.name();
    if (name == QLatin1String("title")) {
        const QString title
            = Atom ? ElementText(Xml) : Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (Feed.Title.isEmpty())
            Feed.Title = title;
    } else if (Atom && (name == QLatin1String("icon") || name == QLatin1String("logo"))) {
        const QString image = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
        // The icon is the avatar's shape; a logo only stands in for it.
        if (Feed.Image.isEmpty() || name == QLatin1String("icon"))
            Feed.Image = image;
    } else if (Atom && name == QLatin1String("author")) {
        Feed.Author = AuthorName(Xml);
    } else if (!Atom && name == QLatin1String("image")) {
        while (Xml.readNextStartElement()) {
            if (Xml.name() == QLatin1String("url"))
                Feed.Image = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                Xml.skipCurrentElement();
        }
    } else {
        return false;
    }
    return true;
}

// False, with the Problem set, when the body is no RSS or Atom document.
bool ReadXmlFeed(const QByteArray& Body, QList<TEntry>& Entries, TFeedWide& Feed, TNetworkFindings& Findings)
{
    QXmlStreamReader xml(Body);
    bool atom = false;
    bool known = false;
    // The names of the open elements; an element read whole is never pushed.
    QStringList path;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && !path.isEmpty()) {
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (path.isEmpty()) {
            atom = name == QLatin1String("feed") && xml.namespaceUri() == AtomNs;
            known = atom || name == QLatin1String("rss") || name == QLatin1String("RDF");
            if (!known)
                break;
        } else if ((atom && name == QLatin1String("entry")) || (!atom && name == QLatin1String("item"))) {
            TEntry entry;
            if (ReadXmlEntry(xml, atom, entry))
                Entries << entry;
            continue;
        } else if (path.last() == QLatin1String(atom ? "feed" : "channel")
            && (atom ? xml.namespaceUri() == AtomNs
                     : xml.namespaceUri().isEmpty() || xml.namespaceUri() == Rss1Ns)
            && ReadFeedWide(xml, atom, Feed)) {
            continue;
        }
        path << name;
    }
    if (!known) {
        Findings.Problem = QStringLiteral("the answer is not an RSS, Atom or JSON feed");
        return false;
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        Findings.Problem = QStringLiteral("the feed is damaged at line %1: %2")
                               .arg(xml.lineNumber())
                               .arg(xml.errorString());
    else if (xml.hasError())
        Findings.Problem = QStringLiteral("the feed ends before its last element is closed");
    return true;
}

QString JsonText(const QJsonValue& Value)
{
    return Value.isDouble() ? QString::number(Value.toDouble(), 'f', 0) : Value.toString();
}

void ReadJsonAuthor(const QJsonObject& Object, QString& Name, QString& Avatar)
{
    const QJsonArray authors = Object.value(QLatin1String("authors")).toArray();
    const QJsonObject author
        = authors.isEmpty() ? Object.value(QLatin1String("author")).toObject() : authors.first().toObject();
    Name = author.value(QLatin1String("name")).toString();
    Avatar = author.value(QLatin1String("avatar")).toString();
}

bool ReadJsonFeed(const QByteArray& Body, QList<TEntry>& Entries, TFeedWide& Feed, TNetworkFindings& Findings)
{
    const QJsonObject root = ReadJsonAnswer(Body, Findings).object();
    if (!root.value(QLatin1String("version")).toString().startsWith(QLatin1String("https://jsonfeed.org/"))) {
        if (Findings.Problem.isEmpty())
            Findings.Problem = QStringLiteral("the answer is not an RSS, Atom or JSON feed");
        return false;
    }
    Feed.Title = root.value(QLatin1String("title")).toString();
    Feed.Image = root.value(QLatin1String("icon")).toString();
    ReadJsonAuthor(root, Feed.Author, Feed.AuthorAvatar);
    for (const QJsonValue& value : root.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        TEntry entry;
        entry.ID = JsonText(item.value(QLatin1String("id")));
        entry.Title = item.value(QLatin1String("title")).toString();
        entry.Description = item.value(QLatin1String("summary")).toString();
        entry.Content = item.value(QLatin1String("content_text")).toString();
        if (entry.Content.isEmpty())
            entry.Content = item.value(QLatin1String("content_html")).toString();
        ReadJsonAuthor(item, entry.Author, entry.AuthorAvatar);
        entry.Link = item.value(QLatin1String("url")).toString();
        if (entry.Link.isEmpty())
            entry.Link = item.value(QLatin1String("external_url")).toString();
        entry.Date = item.value(QLatin1String("date_published")).toString();
        if (entry.Date.isEmpty())
            entry.Date = item.value(QLatin1String("date_modified")).toString();
        entry.JsonImage = item.value(QLatin1String("image")).toString();
        if (entry.JsonImage.isEmpty())
            entry.JsonImage = item.value(QLatin1String("banner_image")).toString();
        Entries << entry;
    }
    return true;
}

QString StableId(const TEntry& Entry)
{
    const QByteArray key = (Entry.Title + QLatin1Char('\n') + Entry.Date).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
}

} // namespace

void ReadWebFeed(const QByteArray& Body, TFeedReading& Reading, const TPictureResolver& Pictures,
    const QString& FallbackSource, TNetworkFindings& Findings)
{
    qsizetype start = Body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < Body.size() && QChar::isSpace(uchar(Body[start])))
        ++start;
    QList<TEntry> entries;
    TFeedWide feed;
    const bool json = start < Body.size() && Body[start] == '{';
    if (!(json ? ReadJsonFeed(Body.mid(start), entries, feed, Findings)
               : ReadXmlFeed(Body, entries, feed, Findings)))
        return;
    const QString source
        = HtmlToPlainText(feed.Title).isEmpty() ? FallbackSource : HtmlToPlainText(feed.Title);
    for (const TEntry& entry : entries) {
        QString id = entry.ID.trimmed();
        if (id.isEmpty())
            id = entry.Link.trimmed();
        if (id.isEmpty())
            id = StableId(entry);
        TNetworkPost post(Reading, Pictures, id);
        QString text = HtmlToPlainText(entry.Title);
        if (text.isEmpty())
            text = HtmlToPlainText(entry.Description);
        if (text.isEmpty())
            text = HtmlToPlainText(entry.Content);
        post.Text(text);
        if (!post.HasText())
            continue;
        post.Name(HtmlToPlainText(entry.Author.isEmpty() ? feed.Author : entry.Author));
        const QString avatar = !entry.AuthorAvatar.isEmpty()         ? entry.AuthorAvatar
            : entry.Author.isEmpty() && !feed.AuthorAvatar.isEmpty() ? feed.AuthorAvatar
                                                                     : feed.Image;
        post.Avatar(avatar.trimmed());
        QString attachment = entry.ImageEnclosure;
        for (const QString& candidate : { entry.MediaImage, entry.MediaThumbnail, entry.JsonImage,
                 FirstImage(entry.Description), FirstImage(entry.Content) })
            if (attachment.trimmed().isEmpty())
                attachment = candidate;
        post.Attachment(attachment.trimmed());
        post.Source(source);
        post.Posted(ParseFeedTime(entry.Date));
        post.Link(entry.Link.trimmed());
        Findings.Problems << post.Problems();
        post.Deliver(Reading);
    }
}
