#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

class TXMLUnicode;

// What a list file stores, copied on the main thread so that any thread can write it.
class TListSnapshot {
public:
    virtual ~TListSnapshot() = default;
    // Replaces FileName atomically; false with Error set when it could not (the old file stays).
    virtual bool WriteTo(const QString& FileName, QString& Error) = 0;
};

// A snapshot held as a finished document: for small lists whose parts (plug-in settings) can
// only be had through their own writers on the main thread.
class TDocumentSnapshot : public TListSnapshot {
public:
    // Takes the document; its cursor may be anywhere.
    explicit TDocumentSnapshot(std::unique_ptr<TXMLUnicode> Document);
    ~TDocumentSnapshot() override;
    bool WriteTo(const QString& FileName, QString& Error) override;

private:
    std::unique_ptr<TXMLUnicode> FDocument;
};

// A snapshot held as the file's bytes, made on the main thread.
class TBytesSnapshot : public TListSnapshot {
public:
    explicit TBytesSnapshot(QByteArray Content)
        : FContent(std::move(Content))
    {
    }
    // Replaces FileName with the bytes whole (ReplaceFile).
    bool WriteTo(const QString& FileName, QString& Error) override;

private:
    QByteArray FContent;
};
