#pragma once
#include "content/TContentItem.h"

#include <QString>

class TEventLinks;

// One picture of an item that was asked for. It is the Data of the pictures' download events:
// subscribers read it during the call and must not keep the pointer.
class TItemPicture {
public:
    TItemPicture(const QString& ID, const QString& URL, TCachedImageType ImageType, const QString& Extension)
        : FID(ID)
        , FURL(URL)
        , FExtension(Extension)
        , FImageType(ImageType)
    {
    }

    QString ID() const { return FID; }
    QString URL() const { return FURL; }
    QString Extension() const { return FExtension; }
    TCachedImageType ImageType() const { return FImageType; }

private:
    QString FID;
    QString FURL;
    QString FExtension;
    TCachedImageType FImageType;
};

// The pictures of items (avatars and attachments), fetched into files for the scenes. Add, Delete
// and Expedite are thread-safe.
class IItemPictures {
public:
    // Asks for a picture; evDownloadReady comes at once when its file exists already.
    virtual void Add(
        const QString& ID, const QString& URL, TCachedImageType ImageType, const QString& Extension)
        = 0;
    // Drops the first queued request with exactly this ID.
    virtual void Delete(const QString& ID) = 0;
    // Moves the first queued request of ID to the head and, when TimeOut > 0, waits up to TimeOut ms
    // for it. True only when it became ready in that time.
    virtual bool Expedite(const QString& ID, int TimeOut) = 0;
    // evDownloadStarted, evDownloadReady and evDownloadFailed (Data: the TItemPicture), from any thread.
    virtual TEventLinks* EventLinks() const = 0;

protected:
    ~IItemPictures() = default;
};
