#pragma once
#include "feeds/Twitter/TwitterCli.h"

#include <QString>

class IXML;
class TTwitterSource;

// The settings of a Twitter source, stored as the "config" element inside the plug-in element.
// The access token secret is not written there: it goes to the source's secret store, keyed by
// the data source's GUID; a "key" element of an older file is still read, and dropped at the
// next save. A new source does not strip non-ASCII data, but a stored element without
// "stripnonascii" loads as stripping: the two defaults differ on purpose.
class TTwitterConfig {
public:
    explicit TTwitterConfig(TTwitterSource* Source);

    // Reads the "config" child of the current element (missing values take their defaults),
    // fetches the secret, signs the source's searches with a complete stored token pair, and
    // restarts the source's timer; always true.
    bool LoadFromXML(IXML* Xml);
    // Writes the "config" element at the writer's position, and the secret to the secret store
    // when it changed (a failed store write is tried again at the next save).
    void SaveToXML(IXML* Xml);

    // The access token and its secret; both empty until a login completes.
    QString Token() const { return FToken; }
    void SetToken(const QString& Value) { FToken = Value; }
    QString Secret() const { return FSecret; }
    void SetSecret(const QString& Value) { FSecret = Value; }
    bool StripHttp() const { return FStripHttp; }
    void SetStripHttp(bool Value) { FStripHttp = Value; }
    bool StripNonAscii() const { return FStripNonAscii; }
    void SetStripNonAscii(bool Value) { FStripNonAscii = Value; }
    // The search text; a query of blanks means no search.
    QString Query() const { return FQuery; }
    void SetQuery(const QString& Value) { FQuery = Value; }
    // Whether the data source is emptied before each search.
    bool ClearItems() const { return FClearItems; }
    void SetClearItems(bool Value) { FClearItems = Value; }
    TwitterSearchMode ResultMode() const { return FResultMode; }
    void SetResultMode(TwitterSearchMode Value) { FResultMode = Value; }
    // A two-letter language code; empty for any language.
    QString Language() const { return FLanguage; }
    void SetLanguage(const QString& Value) { FLanguage = Value; }
    bool ExcludeRetweets() const { return FExcludeRetweets; }
    void SetExcludeRetweets(bool Value) { FExcludeRetweets = Value; }
    // Results asked for per search.
    int MaxResults() const { return FMaxResults; }
    void SetMaxResults(int Value) { FMaxResults = Value; }

private:
    QString FToken;
    QString FSecret;
    TTwitterSource* FSource;
    bool FStripHttp = true;
    bool FStripNonAscii = false;
    QString FQuery;
    bool FClearItems = false;
    TwitterSearchMode FResultMode = tsmMixed;
    QString FLanguage;
    bool FExcludeRetweets = false;
    int FMaxResults = 0;
    // The secret the store is known to hold for this source, so that a save writes only changes.
    QString FStoredSecret;
};
