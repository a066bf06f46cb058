#include "ui/TProgramStrip.h"

#include "api/TControlServer.h"
#include "api/output/TOutputService.h"
#include "app/TgsHost.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "obslink/TObsLink.h"
#include "ui/TfrmRundown.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The rundown's tally colours: "On Air" 194 (dark red), "Up Next" 26336 (orange).
const QColor OnAirColour(194, 0, 0);
const QColor NextColour(224, 102, 0);
const QColor IdleColour(70, 70, 70);
constexpr int CellWidth = 330;
constexpr int StripHeight = 112;

QString FirstWords(const QString& Text, int Words = 12)
{
    const QStringList words = Text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() <= Words)
        return words.join(QLatin1Char(' '));
    return words.mid(0, Words).join(QLatin1Char(' ')) + QStringLiteral(" \u2026");
}

QString Elapsed(const QDateTime& Since)
{
    const qint64 seconds = qMax<qint64>(0, Since.secsTo(QDateTime::currentDateTimeUtc()));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Author(const TContentItem& Item)
{
    const QString name = Item.GetFieldValue(QStringLiteral("name"));
    return name.isEmpty() ? Item.GetFieldValue(QStringLiteral("screenname")) : name;
}

} // namespace

TProgramStrip::TProgramStrip(QWidget* Parent, const TObsLink* ObsLink)
    : QWidget(Parent)
    , FHost(gsHost())
    , FObsLink(ObsLink)
{
    setObjectName(QStringLiteral("pnlProgramStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(StripHeight);
    setCursor(Qt::PointingHandCursor);
    FRefreshTimer.setSingleShot(true);
    FRefreshTimer.setInterval(0);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TProgramStrip::Refresh);
    FClockTimer.setInterval(1000);
    connect(&FClockTimer, &QTimer::timeout, this, [this] {
        for (const TProgramCell& cell : FCells)
            if (cell.OnAir) {
                update();
                return;
            }
    });
    FClockTimer.start();
    if (FObsLink)
        connect(FObsLink, &TObsLink::TallyChanged, this, [this] { FRefreshTimer.start(); });
    if (TControlServer* server = TControlServer::Instance())
        connect(
            &server->Output(), &TOutputService::WatchersChanged, &FRefreshTimer, qOverload<>(&QTimer::start));
    if (FHost) {
        const TEventLink link = TEventLink::Of<&TProgramStrip::OnEvent>(this);
        if (FHost->PlaybackManager())
            FHost->PlaybackManager()->EventLinks()->Add(link);
        if (FHost->DataSourceManager())
            FHost->DataSourceManager()->EventLinks()->Add(link);
        if (FHost->PlaylistManager())
            FHost->PlaylistManager()->EventLinks()->Add(link);
        for (TBaseDataSource* source : Sources())
            Follow(source);
    }
    Refresh();
}

TProgramStrip::~TProgramStrip()
{
    if (!FHost || FHost != gsHost())
        return;
    const TEventLink link = TEventLink::Of<&TProgramStrip::OnEvent>(this);
    if (FHost->PlaybackManager())
        FHost->PlaybackManager()->EventLinks()->Remove(link);
    if (FHost->DataSourceManager())
        FHost->DataSourceManager()->EventLinks()->Remove(link);
    if (FHost->PlaylistManager())
        FHost->PlaylistManager()->EventLinks()->Remove(link);
    for (TBaseDataSource* source : FFollowed)
        source->EventLinks()->Remove(link);
}

QList<TBaseDataSource*> TProgramStrip::Sources() const
{
    QList<TBaseDataSource*> sources;
    if (!FHost)
        return sources;
    if (TDataSourceManager* manager = FHost->DataSourceManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources << manager->Item(i);
    if (TPlaylistManager* manager = FHost->PlaylistManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources << manager->Item(i);
    return sources;
}

void TProgramStrip::Follow(TBaseDataSource* Source)
{
    if (!Source || FFollowed.contains(Source))
        return;
    FFollowed << Source;
    Source->EventLinks()->Add(TEventLink::Of<&TProgramStrip::OnEvent>(this));
}

void TProgramStrip::Unfollow(TBaseDataSource* Source)
{
    if (!FFollowed.removeOne(Source))
        return;
    Source->EventLinks()->Remove(TEventLink::Of<&TProgramStrip::OnEvent>(this));
}

void TProgramStrip::OnEvent(int State, void* Data)
{
    switch (State) {
    case evDataSourceAdded:
        Follow(static_cast<TLiveDataSource*>(Data));
        break;
    case evPlaylistAdded:
        Follow(static_cast<TPlaylist*>(Data));
        break;
    case evDataSourceDeleted:
        Unfollow(static_cast<TLiveDataSource*>(Data));
        break;
    case evPlaylistDeleted:
        Unfollow(static_cast<TPlaylist*>(Data));
        break;
    case evProgramChanged:
    case evNextItemChanged:
    case evAutoPlayChanged:
    case evSourceNameChanged:
    case evItemRemoved:
    case evEndUpdate:
        break;
    default:
        return;
    }
    FRefreshTimer.start();
}

void TProgramStrip::Refresh()
{
    ++FRefreshCount;
    FCells.clear();
    TPlaybackManager* playback = FHost ? FHost->PlaybackManager() : nullptr;
    const QList<TBaseDataSource*> sources = Sources();
    TControlServer* server = TControlServer::Instance();
    const QHash<QString, int> watchers = server ? server->Output().WatchersPerScene() : QHash<QString, int>();
    for (int i = 0; playback && i < playback->SceneList()->Count(); ++i) {
        TContentScene* scene = playback->SceneList()->Scenes(i);
        TProgramCell cell;
        cell.SceneName = scene->SceneName();
        cell.OnAir = scene->Scene() && scene->Scene()->IsOnline();
        cell.OutputPages = watchers.value(cell.SceneName) + watchers.value(QString());
        const TOnAirRecord* record = playback->OnAir(scene);
        if (cell.OnAir && record) {
            cell.OnAirSource = record->SourceGUID;
            cell.OnAirSourceName = record->SourceName;
            cell.OnAirItemID = record->ItemID;
            cell.OnAirAuthor = record->Author;
            cell.OnAirText = record->Text;
            cell.OnAirPicture = record->Picture;
            cell.OnAirSince = record->Since;
        }
        // The source that plays next into the scene: autoplay first, then the one on air.
        TBaseDataSource* next = nullptr;
        for (TBaseDataSource* source : sources) {
            if (source->Style() != i || !source->NextItem())
                continue;
            const bool better = !next || (source->AutoPlay() && !next->AutoPlay())
                || (source->AutoPlay() == next->AutoPlay() && record && source == record->Source);
            if (better)
                next = source;
        }
        if (next) {
            const TContentItem* item = next->NextItem();
            cell.NextSource = next->GUID();
            cell.NextSourceName = next->Name();
            cell.NextItemID = item->ID();
            cell.NextAuthor = Author(*item);
            cell.NextText = item->GetFieldValue(QStringLiteral("text"));
            cell.NextAutoPlay = next->AutoPlay();
        }
        if (FObsLink)
            cell.ObsTally = ObsTallyText(FObsLink->Tally(), FObsLink->Enabled(), cell.SceneName);
        FCells << cell;
    }
    // Only the pictures shown now are kept.
    QHash<QString, QPixmap> kept;
    for (const TProgramCell& cell : FCells)
        if (FThumbnails.contains(cell.OnAirPicture))
            kept.insert(cell.OnAirPicture, FThumbnails.value(cell.OnAirPicture));
    FThumbnails.swap(kept);
    updateGeometry();
    update();
}

QSize TProgramStrip::sizeHint() const
{
    return QSize(qMax(1, int(FCells.size())) * CellWidth, StripHeight);
}

QRect TProgramStrip::CellRect(int Cell) const
{
    const int count = qMax(1, int(FCells.size()));
    const int width = qMax(160, qMin(CellWidth * 2, this->width() / count));
    return QRect(Cell * width, 0, width - 4, height());
}

int TProgramStrip::CellAt(const QPoint& Pos) const
{
    for (int i = 0; i < FCells.size(); ++i)
        if (CellRect(i).contains(Pos))
            return i;
    return -1;
}

const QPixmap& TProgramStrip::Thumbnail(const QString& File)
{
    auto at = FThumbnails.find(File);
    if (at == FThumbnails.end()) {
        QPixmap picture(File);
        if (!picture.isNull())
            picture = picture.scaled(QSize(52, 52), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        at = FThumbnails.insert(File, picture);
    }
    return *at;
}

void TProgramStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    // Read from the back of the control room: larger than the lists' text.
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(font().pointSizeF() * 1.35);
    QFont plain = font();
    plain.setPointSizeF(font().pointSizeF() * 1.15);
    const int line = QFontMetrics(plain).height();
    for (int i = 0; i < FCells.size(); ++i) {
        const TProgramCell& cell = FCells[i];
        const QRect box = CellRect(i);
        const int half = box.height() * 3 / 5;
        // On air: the upper part, red while the scene is on air.
        const QRect air(box.left(), box.top(), box.width(), half);
        painter.fillRect(air, cell.OnAir ? OnAirColour : IdleColour);
        painter.setPen(Qt::white);
        painter.setFont(bold);
        int textLeft = air.left() + 6;
        if (cell.OnAir && !cell.OnAirPicture.isEmpty()) {
            const QPixmap& picture = Thumbnail(cell.OnAirPicture);
            if (!picture.isNull()) {
                painter.drawPixmap(
                    air.left() + 4, air.top() + (air.height() - picture.height()) / 2, picture);
                textLeft += picture.width() + 4;
            }
        }
        int textRight = air.right() - 4;
        if (!cell.ObsTally.isEmpty()) {
            // OBS's word in the corner: red while OBS's program shows the scene.
            QFont small = font();
            small.setBold(true);
            painter.setFont(small);
            const QFontMetrics metrics(small);
            QRect tag(0, air.top() + 4, metrics.horizontalAdvance(cell.ObsTally) + 10, metrics.height() + 2);
            tag.moveRight(air.right() - 4);
            const bool program = cell.ObsTally == QStringLiteral("OBS PROGRAM");
            const bool preview = cell.ObsTally == QStringLiteral("OBS PREVIEW");
            painter.fillRect(tag,
                program       ? QColor(220, 0, 0)
                    : preview ? QColor(0, 150, 60)
                              : QColor(90, 90, 90));
            painter.drawText(tag, Qt::AlignCenter, cell.ObsTally);
            painter.setFont(bold);
            textRight = tag.left() - 6;
        }
        const QRect text(textLeft, air.top() + 2, textRight - textLeft, air.height() - 4);
        const QString head = cell.SceneName
            + (cell.OnAir ? QStringLiteral("  ON AIR  ") + Elapsed(cell.OnAirSince)
                          : QStringLiteral("  off air"))
            + (cell.OutputPages == 0 ? QString()
                    : cell.OutputPages == 1
                    ? QStringLiteral("  \u00B7 1 output page")
                    : QStringLiteral("  \u00B7 %1 output pages").arg(cell.OutputPages));
        painter.drawText(QRect(text.left(), text.top(), text.width(), line + 2),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(bold).elidedText(head, Qt::ElideRight, text.width()));
        painter.setFont(plain);
        if (cell.OnAir && !cell.OnAirItemID.isEmpty()) {
            const QFontMetrics metrics(plain);
            painter.drawText(QRect(text.left(), text.top() + line + 5, text.width(), line),
                Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(cell.OnAirAuthor + QStringLiteral(" \u2014 ") + cell.OnAirSourceName,
                    Qt::ElideRight, text.width()));
            painter.drawText(QRect(text.left(), text.top() + 2 * line + 5, text.width(), line),
                Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(FirstWords(cell.OnAirText), Qt::ElideRight, text.width()));
        }
        // Next: the lower part, orange while something is cued for the scene.
        const QRect next(box.left(), box.top() + half, box.width(), box.height() - half);
        painter.fillRect(next, cell.NextItemID.isEmpty() ? QColor(55, 55, 55) : NextColour);
        painter.setPen(cell.NextItemID.isEmpty() ? QColor(170, 170, 170) : Qt::black);
        const QString nextText = cell.NextItemID.isEmpty()
            ? QStringLiteral("NEXT: nothing cued")
            : QStringLiteral("NEXT%1: %2 \u2014 %3")
                  .arg(cell.NextAutoPlay ? QStringLiteral(" (auto)") : QString(), cell.NextAuthor,
                      FirstWords(cell.NextText, 8));
        painter.setFont(bold);
        painter.drawText(next.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(bold).elidedText(nextText, Qt::ElideRight, next.width() - 10));
    }
}

QString TProgramStrip::ObsTallyText(const TObsTally& Tally, bool LinkEnabled, const QString& Scene)
{
    if (!LinkEnabled)
        return QString();
    if (!Tally.Connected)
        return QStringLiteral("OBS not connected");
    if (Tally.OnProgram(Scene))
        return QStringLiteral("OBS PROGRAM");
    return Tally.OnPreview(Scene) ? QStringLiteral("OBS PREVIEW") : QStringLiteral("not on OBS");
}

void TProgramStrip::mousePressEvent(QMouseEvent* Event)
{
    const int cell = CellAt(Event->position().toPoint());
    if (cell >= 0)
        OpenCell(cell);
}

void TProgramStrip::OpenCell(int Cell)
{
    if (Cell < 0 || Cell >= FCells.size())
        return;
    const TProgramCell& cell = FCells[Cell];
    const QUuid guid = cell.OnAir && !cell.OnAirItemID.isEmpty() ? cell.OnAirSource : cell.NextSource;
    const QString id = cell.OnAir && !cell.OnAirItemID.isEmpty() ? cell.OnAirItemID : cell.NextItemID;
    for (TBaseDataSource* source : Sources()) {
        if (source->GUID() != guid)
            continue;
        if (auto* live = dynamic_cast<TLiveDataSource*>(source))
            FHost->DataSourceManager()->ShowDataSource(live);
        else if (auto* playlist = dynamic_cast<TPlaylist*>(source))
            FHost->PlaylistManager()->ShowPlaylist(playlist);
        if (auto* rundown = static_cast<TfrmRundown*>(source->Form());
            rundown && TfrmRundown::IsLive(rundown))
            rundown->ShowItem(source->ByID(id));
        return;
    }
}
