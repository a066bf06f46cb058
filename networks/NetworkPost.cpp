/*
 * Builds one rundown item from the values a service returns, and holds the time and ID rules the
 * feeds share. A reader creates a TNetworkPost, calls the setters for what it has, and ends with
 * Deliver. Most setters go through Field, which drops empty values, so callers need not test for
 * them; pictures pass through the resolver first.
 */
#include "networks/NetworkPost.h"

#include "content/TContentItem.h"
#include "feeds/TFeedReading.h"

#include <QLocale>
#include <QTimeZone>
#include <QUrl>

TPictureResolver WebPictures(const QString& Base)
{
    // The base is parsed once and kept in the resolver. Without a base a relative address stays
    // relative and is dropped by the check below; with the base path /blog/, "img/a.png" becomes
    // /blog/img/a.png on the same host.
    return [base = QUrl(Base)](const QString& Address, QString&) -> QString {
        if (Address.trimmed().isEmpty())
            return {};
        QUrl url(Address.trimmed());
        if (url.isRelative() && base.isValid())
            url = base.resolved(url);
        // Anything but the web (file:, data:, ...) could read local files or carry no picture.
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            return {};
        return url.toString(QUrl::FullyEncoded);
    };
}

// Reading and Pictures are held by reference, so both must outlive the post.
TNetworkPost::TNetworkPost(const TFeedReading& Reading, const TPictureResolver& Pictures, const QString& ID)
    : FReading(Reading)
    , FPictures(Pictures)
    , FItem(std::make_unique<TContentItem>())
{
    FItem->SetID(ID);
}

TNetworkPost::~TNetworkPost() = default;

void TNetworkPost::Text(const QString& PlainText)
{
    // Line breaks and runs of spaces are one space on air.
    const QString text = FReading.CleanText(PlainText).simplified();
    // Text that cleaning has emptied counts as none: HasText stays false and the reader can skip
    // the post.
    if (text.isEmpty())
        return;
    FItem->AddField(fnText, text, ftText);
    FHasText = true;
}

void TNetworkPost::Name(const QString& Value)
{
    Field(fnName, FReading.Clean(Value), ftText);
}

void TNetworkPost::ScreenName(const QString& Handle)
{
    const QString handle = Handle.trimmed();
    // The test comes before the prefix is added; otherwise an empty handle would show as a lone
    // "@".
    if (!handle.isEmpty())
        Field(fnScreenName, FReading.Clean(QLatin1Char('@') + handle), ftText);
}

void TNetworkPost::Location(const QString& Value)
{
    Field(fnLocation, FReading.Clean(Value), ftText);
}

void TNetworkPost::Avatar(const QString& Address)
{
    Picture(fnAvatar, Address);
}

void TNetworkPost::Attachment(const QString& Address)
{
    Picture(fnAttachment, Address);
}

void TNetworkPost::Source(const QString& Value)
{
    Field(fnSource, Value, ftText);
}

void TNetworkPost::Posted(const QDateTime& Time)
{
    if (Time.isValid())
        Field(QStringLiteral("posted"), PostedText(Time), ftOther);
}

void TNetworkPost::Link(const QString& Address)
{
    Field(QStringLiteral("link"), Address, ftOther);
}

void TNetworkPost::Field(const QString& Name, const QString& Value, int Type)
{
    const QString value = Value.trimmed();
    if (!value.isEmpty())
        FItem->AddField(Name, value, TFieldType(Type));
}

void TNetworkPost::Picture(const QString& Name, const QString& Address)
{
    if (Address.trimmed().isEmpty())
        return;
    QString problem;
    const QString url = FPictures(Address, problem);
    if (!problem.isEmpty())
        FProblems << problem;
    // When the resolver drops the picture its address is empty, and Field then adds nothing.
    Field(Name, url, ftImage);
}

void TNetworkPost::Deliver(TFeedReading& Reading)
{
    Reading.Deliver(std::move(FItem));
    // A fresh item without an ID replaces the one moved away, so a later setter does not meet a
    // null pointer.
    FItem = std::make_unique<TContentItem>();
}

namespace {

// RFC 822 zone names and their offsets from UTC in hours.
int ZoneOffsetHours(const QString& Zone, bool& Known)
{
    static const QHash<QString, int> zones { { QStringLiteral("GMT"), 0 }, { QStringLiteral("UT"), 0 },
        { QStringLiteral("UTC"), 0 }, { QStringLiteral("Z"), 0 }, { QStringLiteral("EST"), -5 },
        { QStringLiteral("EDT"), -4 }, { QStringLiteral("CST"), -6 }, { QStringLiteral("CDT"), -5 },
        { QStringLiteral("MST"), -7 }, { QStringLiteral("MDT"), -6 }, { QStringLiteral("PST"), -8 },
        { QStringLiteral("PDT"), -7 } };
    // An unknown zone yields 0 just as GMT does; Known tells the two apart.
    Known = zones.contains(Zone);
    return zones.value(Zone);
}

} // namespace

// Tries ISO 8601 first, then RFC 2822 with a numeric offset, and last the named zones that Qt's
// parsers may not take.
QDateTime ParseFeedTime(const QString& Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!time.isValid()) {
        // RFC 822 with a named zone: "Sat, 07 Sep 2002 00:00:01 GMT".
        QString body = text.contains(QLatin1Char(',')) ? text.section(QLatin1Char(','), 1).trimmed() : text;
        // The last word is cut off only if it is a known zone. In a text without one it is the
        // time of day, which must stay for the formats below.
        const QString zone = body.section(QLatin1Char(' '), -1);
        bool known = false;
        const int offset = ZoneOffsetHours(zone, known);
        if (known)
            body = body.section(QLatin1Char(' '), 0, -2);
        for (const char* format : { "d MMM yyyy HH:mm:ss", "d MMM yyyy HH:mm", "d MMM yy HH:mm:ss" }) {
            time = QLocale::c().toDateTime(body, QString::fromLatin1(format));
            if (time.isValid())
                break;
        }
        if (time.isValid()) {
            if (time.date().year() < 100)
                time = time.addYears(2000);
            // Setting the zone keeps the clock reading and changes only what it means: 00:00:01
            // EST has offset -5, or -18000 seconds, and becomes 05:00:01 UTC.
            time.setTimeZone(QTimeZone(offset * 3600));
        }
    }
    // A time without a zone is taken as UTC rather than as this machine's local time.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString PostedText(const QDateTime& Time)
{
    return Time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

bool IsNewerId(const QString& A, const QString& B)
{
    // Length decides first, because comparing text alone would put "999" after "1000". This relies
    // on IDs without leading zeros; equal IDs are not newer.
    if (A.size() != B.size())
        return A.size() > B.size();
    return A > B;
}
