#pragma once
// What every network parser target checks after a reading: each post has an ID, no field value holds
// a line break, and every picture is a web address (or, for a local file, a file inside its folder).
#include "content/TContentItem.h"
#include "feeds/TFeedReading.h"

#include <cstdlib>

inline void CheckNetworkPosts(TFeedReading& Reading, const QString& LocalFolder = QString())
{
    for (const auto& item : Reading.TakeItems()) {
        if (item->ID().isEmpty())
            std::abort();
        for (int f = 0; f < item->FieldCount(); ++f) {
            const TContentField* field = item->GetFieldByIndex(f);
            if (field->Value().contains(QChar(10)) || field->Value().contains(QChar(13))
                || field->Value().isEmpty())
                std::abort();
            if (field->ValueType() != ftImage)
                continue;
            const QString& url = field->Value();
            const bool web
                = url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
            const bool local
                = !LocalFolder.isEmpty() && url.startsWith(QLatin1String("file://") + LocalFolder + '/');
            if (!web && !local)
                std::abort();
        }
    }
}
