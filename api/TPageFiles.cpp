#include "api/TPageFiles.h"

#include <QFile>

std::optional<THttpResponse> ServePageFile(
    std::span<const TPageFile> Files, const THttpRequest& Request, const QByteArray& Policy)
{
    if (Request.Method != "GET" && Request.Method != "HEAD")
        return std::nullopt;
    for (const TPageFile& file : Files) {
        if (Request.Path != QLatin1String(file.Path))
            continue;
        QFile resource(QString::fromLatin1(file.Resource));
        resource.open(QIODevice::ReadOnly);
        THttpResponse page { 200, file.Type, resource.readAll(), {} };
        page.Headers.append(qMakePair(QByteArray("Content-Security-Policy"), Policy));
        return page;
    }
    return std::nullopt;
}

QByteArray BearerToken(const QByteArray& Authorization)
{
    return Authorization.size() > 7 && Authorization.left(7).toLower() == "bearer "
        ? Authorization.mid(7).trimmed()
        : QByteArray();
}
