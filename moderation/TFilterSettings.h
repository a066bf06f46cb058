#pragma once
#include <QString>
#include <QStringList>

class QXmlStreamReader;
class QXmlStreamWriter;

// One set of filters: the global ones, or those of one data source. The block list is the operator's
// text, one entry a line (see ParseBlockList); Languages are the codes of the word lists to apply.
struct TFilterSettings {
    QString BlockList;
    QStringList Languages;
    bool DropReposts = false;
    bool DropReplies = false;
    bool DropLinks = false;
    bool DropWithoutText = false;
    // Posts older than this many minutes (by their "posted" field) are dropped; 0 keeps all.
    int MaxAgeMinutes = 0;

    // True when it drops nothing.
    bool IsEmpty() const;
    bool operator==(const TFilterSettings&) const = default;

    // Writes the settings as children of the current element.
    void Write(QXmlStreamWriter& Xml) const;
    // Reads the children of the current element up to its end; unknown or unreadable children keep
    // their defaults.
    void Read(QXmlStreamReader& Xml);
};
