#include "moderation/IModerationStore.h"

#include "moderation/TAuthorList.h"

bool TModerationDecision::IsAboutAuthor(const QString& Kind)
{
    return Kind == QLatin1String("block") || Kind == QLatin1String("unblock")
        || Kind == QLatin1String("trust") || Kind == QLatin1String("untrust");
}

QString TModerationDecision::KeyOf(
    const QString& Kind, const QString& Network, const QString& Subject, const QString& Id)
{
    if (Kind == QLatin1String("release"))
        return QStringLiteral("release:") + Id;
    if (Kind == QLatin1String("filters"))
        return QStringLiteral("filters:") + Subject;
    if (!IsAboutAuthor(Kind))
        return QStringLiteral("item:") + Subject.toCaseFolded();
    const bool blocking = Kind.endsWith(QLatin1String("block"));
    return (blocking ? QStringLiteral("blocked:") : QStringLiteral("trusted:"))
        + Network.trimmed().toCaseFolded() + u':' + TAuthor::Key(Subject);
}
