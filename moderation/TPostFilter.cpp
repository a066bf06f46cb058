#include "moderation/TPostFilter.h"

#include "content/TContentItem.h"
#include "content/TListSnapshot.h"
#include "foundation/AppFolder.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TmkLogFile.h"
#include "moderation/match/TBlockListText.h"
#include "moderation/match/TBlockMatcher.h"
#include "moderation/match/TPreparedText.h"
#include "moderation/match/TWordLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The fields a post's words are checked in, and how the operator reads their names.
const std::pair<QLatin1String, QLatin1String> CheckedFields[] = { { fnText, QLatin1String("text") },
    { fnName, QLatin1String("name") }, { fnScreenName, QLatin1String("screen name") } };

// The lists the program ships: the installed copy's, else those of the source tree it was built from.
QString ShippedWordListFolder()
{
    const QString installed = InstalledDataFolder();
    if (!installed.isEmpty() && QFileInfo::exists(installed + QStringLiteral("wordlists")))
        return installed + QStringLiteral("wordlists/");
    return QStringLiteral(GV_SHIPPED_WORDLISTS "/");
}

// The operator's copy of a language's list, made from the shipped one the first time; empty when
// there is no such list.
QString WordListPath(const QString& Code)
{
    const QString own = TPostFilter::WordListFolder() + Code + QStringLiteral(".txt");
    if (QFileInfo::exists(own))
        return own;
    const QString shipped = ShippedWordListFolder() + Code + QStringLiteral(".txt");
    if (!QFileInfo::exists(shipped))
        return QString();
    if (QDir().mkpath(TPostFilter::WordListFolder()) && QFile::copy(shipped, own)) {
        QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::WriteOwner);
        return own;
    }
    Log(QStringLiteral("Cannot copy the word list %1 to %2: the shipped list is used").arg(shipped, own));
    return shipped;
}

bool IsMarked(const TContentItem& Item, const QString& Field)
{
    const QString value = Item.GetFieldValue(Field).trimmed();
    return !value.isEmpty() && value != QLatin1String("0");
}

} // namespace

// A set's compiled lists: the matcher, and where each of its entries came from.
struct TPostFilter::TCompiled {
    explicit TCompiled(TMatchNormaliser& Normaliser)
        : Matcher(Normaliser)
    {
    }
    TBlockMatcher Matcher;
    std::vector<QString> Origins;
    QStringList Problems;
};

TPostFilter::TPostFilter() = default;
TPostFilter::~TPostFilter() = default;

QString TPostFilter::DefaultFileName()
{
    return ApplicationFolder() + QStringLiteral("Filters.xml");
}

QString TPostFilter::WordListFolder()
{
    return ApplicationFolder() + QStringLiteral("WordLists/");
}

std::vector<std::pair<QString, QString>> TPostFilter::AvailableLanguages()
{
    std::vector<std::pair<QString, QString>> languages;
    for (const QString& folder : { WordListFolder(), ShippedWordListFolder() })
        for (const TWordListLanguage& language : WordListLanguages(folder))
            if (std::none_of(languages.begin(), languages.end(),
                    [&](const auto& Known) { return Known.first == language.Code; }))
                languages.emplace_back(language.Code, language.Name);
    std::sort(languages.begin(), languages.end(),
        [](const auto& A, const auto& B) { return QString::localeAwareCompare(A.second, B.second) < 0; });
    return languages;
}

void TPostFilter::Compile(TFilterSet& Set, const QString& ListName)
{
    auto compiled = std::make_shared<TCompiled>(FNormaliser);
    std::vector<TBlockEntry> entries = ParseBlockList(Set.Settings.BlockList);
    for (const TBlockEntry& entry : entries)
        compiled->Origins.push_back(QStringLiteral("%1, line %2").arg(ListName).arg(entry.Line));
    for (const QString& code : Set.Settings.Languages) {
        const QString path = WordListPath(code);
        if (path.isEmpty()) {
            compiled->Problems << QStringLiteral("No word list for the language \"%1\"").arg(code);
            continue;
        }
        for (const TBlockEntry& entry : ReadWordList(path)) {
            entries.push_back(entry);
            compiled->Origins.push_back(
                QStringLiteral("word list %1, line %2").arg(QFileInfo(path).fileName()).arg(entry.Line));
        }
    }
    compiled->Matcher.SetEntries(std::move(entries));
    for (const TBlockEntryProblem& problem : compiled->Matcher.Problems())
        compiled->Problems << QStringLiteral("%1: %2").arg(
            compiled->Origins[size_t(problem.Index)], problem.Message);
    for (const QString& problem : compiled->Problems)
        Log(QStringLiteral("Filters: ") + problem);
    Set.Compiled = compiled;
}

void TPostFilter::SetGlobal(const TFilterSettings& Settings)
{
    FGlobal.Settings = Settings;
    Compile(FGlobal, QStringLiteral("global list"));
}

TFilterSettings TPostFilter::SourceSettings(const QUuid& Source) const
{
    const auto found = FSources.find(Source);
    return found == FSources.end() ? TFilterSettings() : found->second.Settings;
}

void TPostFilter::SetSourceSettings(const QUuid& Source, const TFilterSettings& Settings)
{
    if (Settings.IsEmpty()) {
        FSources.erase(Source);
        return;
    }
    TFilterSet& set = FSources[Source];
    set.Settings = Settings;
    Compile(set, QStringLiteral("the source's list"));
}

QStringList TPostFilter::Problems(const QUuid& Source) const
{
    const TFilterSet* set = &FGlobal;
    if (!Source.isNull()) {
        const auto found = FSources.find(Source);
        if (found == FSources.end())
            return {};
        set = &found->second;
    }
    return set->Compiled ? set->Compiled->Problems : QStringList();
}

QString TPostFilter::Check(const TContentItem& Item, const QUuid& Source, const QDateTime& NowUtc) const
{
    if (IsReleased(Item.ID()))
        return QString();
    std::vector<std::vector<TPreparedText>> fields;
    QString rule = CheckSet(FGlobal, Item, NowUtc, fields);
    const auto own = FSources.find(Source);
    if (rule.isEmpty() && own != FSources.end())
        rule = CheckSet(own->second, Item, NowUtc, fields);
    return rule;
}

QString TPostFilter::CheckSet(const TFilterSet& Set, const TContentItem& Item, const QDateTime& NowUtc,
    std::vector<std::vector<TPreparedText>>& Fields) const
{
    const TFilterSettings& settings = Set.Settings;
    const QString text = Item.GetFieldValue(fnText);
    if (settings.DropWithoutText && FNormaliser.BaseForm(text).isEmpty())
        return QStringLiteral("Post without text");
    if (settings.DropReposts
        && (IsMarked(Item, QStringLiteral("repost")) || text.startsWith(QLatin1String("RT @"))))
        return QStringLiteral("Repost");
    if (settings.DropReplies
        && (IsMarked(Item, QStringLiteral("reply")) || text.trimmed().startsWith(QLatin1Char('@'))))
        return QStringLiteral("Reply");
    static const QRegularExpression link(
        QStringLiteral("(?:https?://|\\bwww\\.)\\S"), QRegularExpression::CaseInsensitiveOption);
    if (settings.DropLinks && text.contains(link))
        return QStringLiteral("Post with a link");
    if (settings.MaxAgeMinutes > 0) {
        const QDateTime posted
            = QDateTime::fromString(Item.GetFieldValue(QStringLiteral("posted")), Qt::ISODate);
        if (posted.isValid() && posted.secsTo(NowUtc) > qint64(settings.MaxAgeMinutes) * 60)
            return QStringLiteral("Older than %1 minutes").arg(settings.MaxAgeMinutes);
    }
    if (!Set.Compiled || Set.Compiled->Matcher.IsEmpty())
        return QString();
    if (Fields.empty())
        for (const auto& field : CheckedFields)
            Fields.push_back(TPreparedText::Variants(FNormaliser, Item.GetFieldValue(field.first)));
    for (size_t i = 0; i < Fields.size(); ++i) {
        const int found = Set.Compiled->Matcher.Match(Fields[i]);
        if (found >= 0)
            return QStringLiteral("Blocked \"%1\" in the %2 (%3)")
                .arg(Set.Compiled->Matcher.Entries()[size_t(found)].Text, CheckedFields[i].second,
                    Set.Compiled->Origins[size_t(found)]);
    }
    return QString();
}

void TPostFilter::Release(const QUuid& Source, const QString& ID)
{
    FReleased[Source].insert(ID.toLower());
}

bool TPostFilter::IsReleased(const QString& ID) const
{
    const QString key = ID.toLower();
    return std::any_of(
        FReleased.begin(), FReleased.end(), [&](const auto& Ids) { return Ids.second.contains(key); });
}

QByteArray TPostFilter::Document() const
{
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("filters"));
    xml.writeStartElement(QStringLiteral("global"));
    FGlobal.Settings.Write(xml);
    xml.writeEndElement();
    for (const auto& [source, set] : FSources) {
        xml.writeStartElement(QStringLiteral("source"));
        xml.writeAttribute(QStringLiteral("guid"), source.toString(QUuid::WithBraces).toUpper());
        set.Settings.Write(xml);
        xml.writeEndElement();
    }
    for (const auto& [source, ids] : FReleased) {
        for (const QString& id : ids) {
            xml.writeStartElement(QStringLiteral("released"));
            xml.writeAttribute(QStringLiteral("guid"), source.toString(QUuid::WithBraces).toUpper());
            xml.writeCharacters(id);
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return content;
}

bool TPostFilter::Save(QString& Error, const QString& FileName) const
{
    return TBytesSnapshot(Document()).WriteTo(FileName, Error);
}

bool TPostFilter::Load(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            Log(QStringLiteral("Cannot read the filters in %1: %2").arg(FileName, file.errorString()));
        return true;
    }
    // Qt's reader would refuse a whole block for bad bytes after the document: those are looked
    // at apart.
    const QByteArray data = file.readAll();
    file.close();
    const QByteArray rootEnd = QByteArrayLiteral("</filters>");
    const qsizetype end = data.lastIndexOf(rootEnd);
    const qsizetype documentSize = end < 0 ? data.size() : end + rootEnd.size();
    const bool trailing = !data.mid(documentSize).trimmed().isEmpty();
    QXmlStreamReader xml(data.left(documentSize));
    TFilterSettings global;
    std::map<QUuid, TFilterSettings> sources;
    const bool filters = xml.readNextStartElement() && xml.name() == QLatin1String("filters");
    if (filters) {
        while (xml.readNextStartElement()) {
            const QUuid source(xml.attributes().value(QLatin1String("guid")).toString());
            if (xml.name() == QLatin1String("global"))
                global.Read(xml);
            else if (xml.name() == QLatin1String("source") && !source.isNull())
                sources[source].Read(xml);
            else if (xml.name() == QLatin1String("released") && !source.isNull())
                Release(source, xml.readElementText());
            else
                xml.skipCurrentElement();
        }
        while (!xml.atEnd())
            xml.readNext();
    }
    // Qt's message quotes the file's bytes: the log names only where the damage starts.
    const bool damaged = xml.hasError() || !filters || trailing;
    const QString where = xml.hasError() ? QStringLiteral("the XML is damaged at line %1, column %2")
                                               .arg(xml.lineNumber())
                                               .arg(xml.columnNumber())
        : !filters ? QStringLiteral("it holds no filters")
                   : QStringLiteral("other bytes follow the filters");
    SetGlobal(global);
    for (const auto& [source, settings] : sources)
        SetSourceSettings(source, settings);
    if (damaged)
        TUnreadableFiles::SetAside(FileName, where);
    return !damaged;
}
