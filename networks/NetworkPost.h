#pragma once
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TContentItem;
class TFeedReading;

// Turns a picture address of an answer into the one an item stores; empty drops the picture. When
// it drops one for a reason the operator should know, it says why in Problem.
using TPictureResolver = std::function<QString(const QString& Address, QString& Problem)>;

// The web pictures only: http and https addresses, absolute or relative to Base.
TPictureResolver WebPictures(const QString& Base = QString());

// One post being read, with the rules every network feed shares: a field the service does not give
// (empty) is left out; the text is cleaned ("StripHttp", "StripNonAscii") and trimmed; the other text
// fields are cleaned of non-ASCII data when asked and trimmed; pictures go through the resolver;
// "posted" and "link" are ftOther, so scenes ignore them.
class TNetworkPost {
public:
    TNetworkPost(const TFeedReading& Reading, const TPictureResolver& Pictures, const QString& ID);
    ~TNetworkPost();

    void Text(const QString& PlainText);
    void Name(const QString& Value);
    // "@" + Handle, when there is one.
    void ScreenName(const QString& Handle);
    void Location(const QString& Value);
    void Avatar(const QString& Address);
    void Attachment(const QString& Address);
    void Source(const QString& Value);
    void Posted(const QDateTime& Time);
    void Link(const QString& Address);
    // Any other field, as given (trimmed); nothing when empty.
    void Field(const QString& Name, const QString& Value, int Type);

    bool HasText() const { return FHasText; }
    // Why pictures were dropped, one entry each.
    const QStringList& Problems() const { return FProblems; }
    // Hands the post to the reading; it is then empty.
    void Deliver(TFeedReading& Reading);

private:
    void Picture(const QString& Name, const QString& Address);

    const TFeedReading& FReading;
    const TPictureResolver& FPictures;
    std::unique_ptr<TContentItem> FItem;
    bool FHasText = false;
    QStringList FProblems;
};

// A time in a feed: ISO 8601 / RFC 3339 (Atom, JSON Feed, the APIs) or RFC 822 (RSS, with a named
// zone such as "GMT" or "EST"); invalid when it is neither. Always UTC.
QDateTime ParseFeedTime(const QString& Text);
// The "posted" form: "yyyy-MM-ddTHH:mm:ssZ" in UTC.
QString PostedText(const QDateTime& Time);

// Whether the post ID A is newer than B, for services whose IDs grow (numbers written as text,
// possibly longer than 64 bits): the longer is newer, then the greater. An empty ID is the oldest.
bool IsNewerId(const QString& A, const QString& B);
