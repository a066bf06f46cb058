#pragma once
#include "content/TContentItem.h"

#include <QString>

// The new picture state of one item, carried to the main thread as the data of evDownloadStatus;
// the data source frees it once its listeners have seen it.
class TDownloadNotification {
public:
    TDownloadNotification(TCachedImageType ImageType, const QString& ID, TCachedImageStatus Status)
        : FImageType(ImageType)
        , FID(ID)
        , FStatus(Status)
    {
    }

    TCachedImageType ImageType() const { return FImageType; }
    QString ID() const { return FID; }
    TCachedImageStatus Status() const { return FStatus; }

private:
    TCachedImageType FImageType;
    QString FID;
    TCachedImageStatus FStatus;
};
