#pragma once
// Shared helpers of the polling-feed tests: live sources made through the real factories,
// fixtures from the source tree, and a compact text form of items for tables of expected rows.
#include "app/TgsHost.h"
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "feeds/TFeedSource.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace feedtest {

inline QByteArray Fixture(const QString& Name)
{
    QFile file(QStringLiteral(GV_FEED_FIXTURES "/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + Name.toStdString());
    return file.readAll();
}

// A live source made by the factory of FourCC (four letters, such as "BRSQ").
inline std::unique_ptr<TLiveDataSource> MakeSource(const char* FourCC)
{
    char code[5] = {};
    std::copy_n(FourCC, 4, code);
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    return std::unique_ptr<TLiveDataSource>(factories.ByUID(FourCCToUID(code))->CreateDataSource());
}

inline TFeedSource* PluginOf(TLiveDataSource& Source)
{
    return dynamic_cast<TFeedSource*>(Source.Source.get());
}

// "ID | field=value; image[img]=url; ..." with the fields in the item's (alphabetical) order.
inline QString Describe(const TContentItem& Item)
{
    QStringList fields;
    for (int i = 0; i < Item.FieldCount(); ++i) {
        QString name, value;
        TFieldType type;
        Item.GetFieldByIndex(i, name, value, type);
        fields << name + (type == ftImage ? QStringLiteral("[img]") : QString()) + QLatin1Char('=') + value;
    }
    return Item.ID() + QStringLiteral(" | ") + fields.join(QStringLiteral("; "));
}

inline QStringList Rows(const TBaseDataSource& Source)
{
    QStringList rows;
    for (int i = 0; i < Source.Count(); ++i)
        rows << Describe(*Source.ByIndex(i));
    return rows;
}

inline QStringList Ids(const TBaseDataSource& Source)
{
    QStringList ids;
    for (int i = 0; i < Source.Count(); ++i)
        ids << Source.ByIndex(i)->ID();
    return ids;
}

// Points the source's plug-in at Url, refreshes once and runs the event loop until the transfer
// has ended (read or dropped). False when it never ends.
inline bool RefreshFrom(TLiveDataSource& Source, const QUrl& Url)
{
    TFeedSource* plugin = PluginOf(Source);
    plugin->Config().SetURL(Url.toString());
    Source.RefreshData();
    return gvtest::WaitUntil([plugin] { return !plugin->Busy(); }, 30000);
}

} // namespace feedtest
