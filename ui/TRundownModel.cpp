#include "ui/TRundownModel.h"

#include "content/TBaseDataSource.h"
#include "content/TItemFit.h"
#include "content/TLiveDataSource.h"
#include "foundation/AppFolder.h"
#include "moderation/TModeration.h"

TRundownModel::TRundownModel(TModeration* Moderation, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FModeration(Moderation)
    , FTickSource(GetTickCount32)
{
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushDelayMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &TRundownModel::Flush);
}

TRundownModel::~TRundownModel() = default;

void TRundownModel::Reset(TBaseDataSource* Source)
{
    beginResetModel();
    for (TContentItem* item : std::as_const(FRows))
        if (item->Node() == this)
            item->SetNode(nullptr);
    FRows.clear();
    const auto* live = dynamic_cast<const TLiveDataSource*>(Source);
    FTwitterSource = live && live->FourCC() == FourCCToUID("TWIT");
    if (Source) {
        FRows.reserve(Source->Count());
        for (int i = 0; i < Source->Count(); ++i) {
            TContentItem* item = Source->ByIndex(i);
            item->SetNode(this);
            FRows.append(item);
        }
    }
    FShown = int(FRows.size());
    endResetModel();
}

void TRundownModel::ItemAdded(TContentItem* Item)
{
    if (!Item || Item->Node() == this)
        return;
    Item->SetNode(this);
    FRows.append(Item);
    if (FHold == 0)
        ScheduleFlush();
}

void TRundownModel::ScheduleFlush()
{
    // Not restarted by later additions: a row is never held back longer than the delay.
    if (!FFlushTimer.isActive())
        FFlushTimer.start();
}

void TRundownModel::Flush()
{
    FFlushTimer.stop();
    if (FHold > 0 || FShown >= FRows.size())
        return;
    beginInsertRows(QModelIndex(), FShown, int(FRows.size()) - 1);
    FShown = int(FRows.size());
    endInsertRows();
}

void TRundownModel::ItemMoved(TContentItem* Item, const TContentItem* Before, const TContentItem* After)
{
    const int from = RowOf(Item);
    if (from < 0)
        return;
    Flush();
    int to; // the row Item ends in, counted without Item
    if (Before && RowOf(Before) >= 0) {
        to = RowOf(Before) + 1;
        if (from < to)
            --to;
    } else if (After && RowOf(After) >= 0) {
        to = RowOf(After);
        if (from < to)
            --to;
    } else {
        return;
    }
    if (to == from)
        return;
    if (FHold > 0) {
        FRows.move(from, to);
        return;
    }
    // Qt counts the destination before the move takes place.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    FRows.move(from, to);
    endMoveRows();
}

void TRundownModel::ItemRemoved(TContentItem* Item)
{
    const int row = RowOf(Item);
    if (row < 0)
        return;
    Flush();
    Item->SetNode(nullptr);
    if (FHold > 0) {
        FRows.removeAt(row);
        if (row < FShown)
            --FShown;
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    FRows.removeAt(row);
    --FShown;
    endRemoveRows();
}

void TRundownModel::BeginHold()
{
    if (FHold++ == 0) {
        Flush();
        beginResetModel();
    }
}

void TRundownModel::EndHold()
{
    if (FHold == 0 || --FHold > 0)
        return;
    FShown = int(FRows.size());
    endResetModel();
}

int TRundownModel::RowOf(const TContentItem* Item) const
{
    if (!Item || Item->Node() != this)
        return -1;
    return int(FRows.indexOf(Item));
}

QModelIndex TRundownModel::IndexOf(const TContentItem* Item, int Column) const
{
    const int row = RowOf(Item);
    return row >= 0 && row < FShown ? index(row, Column) : QModelIndex();
}

void TRundownModel::RepaintItem(const TContentItem* Item)
{
    const int row = RowOf(Item);
    if (row >= 0 && row < FShown)
        emit dataChanged(index(row, 0), index(row, colCount - 1));
}

QString TRundownModel::StateText(TContentStatus Status)
{
    switch (Status) {
    case csOnAir:
        return QStringLiteral("On Air");
    case csCued:
        return QStringLiteral("Cued");
    case csUpNext:
        return QStringLiteral("Up Next");
    case csIdle:
        break;
    }
    return QString();
}

QString TRundownModel::LastPlayedText(const TContentItem& Item, quint32 Now)
{
    if (Item.PlayCount() == 0)
        return QString();
    // Unsigned, so a tick count that wrapped since the play still gives the right age.
    const quint32 s = ((Now - Item.LastPlayedTicks()) / 5000u) * 5u;
    if (s == 0)
        return QStringLiteral("< 5s");
    if (s <= 60)
        return QString::number(s) + QLatin1Char('s');
    return QString::number(s / 60) + QStringLiteral("m ") + QString::number(s % 60) + QLatin1Char('s');
}

QString TRundownModel::FitText(const TContentItem& Item)
{
    if (!Item.Fit())
        return QString();
    switch (Item.Fit()->State) {
    case fitFits:
        break;
    case fitProblem:
        return QStringLiteral("\u26A0");
    case fitUnknown:
        return QStringLiteral("unknown");
    }
    return QString();
}

QString TRundownModel::FitHint(const TContentItem& Item)
{
    return Item.Fit() ? Item.Fit()->Problems().join(QLatin1Char('\n')) : QString();
}

QString TRundownModel::TeamNote(const TContentItem& Item, const TModeration* Moderation)
{
    // Who at another seat of the team blocked the author or turned the item down.
    if (!Moderation || (Item.Approval() == apApproved && !Moderation->Authors().IsBlocked(Item)))
        return QString();
    return Moderation->DecisionNote(Item);
}

QString TRundownModel::CellText(
    const TContentItem& Item, int Column, quint32 Now, const TModeration* Moderation)
{
    switch (Column) {
    case colState:
        if (const QString note = TeamNote(Item, Moderation); !note.isEmpty())
            return note;
        // Waiting for approval shows whatever else the item is (on air since approval was switched on).
        if (Item.Approval() == apPending)
            return Item.Status() == csIdle ? QStringLiteral("Pending")
                                           : StateText(Item.Status()) + QStringLiteral(" \u00B7 Pending");
        if (Item.Status() == csIdle && Item.Approval() == apRejected)
            return QStringLiteral("Rejected");
        return StateText(Item.Status());
    case colFit:
        return FitText(Item);
    case colScreenName:
        return Item.GetFieldValue(fnScreenName);
    case colFullName:
        return Item.GetFieldValue(fnName);
    case colTweet:
        return Item.GetFieldValue(fnText);
    case colLocation:
        return Item.GetFieldValue(fnLocation);
    case colAvatar:
        return Item.AvatarStatus();
    case colAttachment:
        return Item.AttachmentStatus();
    case colPlayed:
        return QString::number(Item.PlayCount());
    case colLastPlayed:
        return LastPlayedText(Item, Now);
    case colSource:
        return Item.GetFieldValue(fnSource);
    default:
        return QString();
    }
}

QString TRundownModel::ColumnCaption(int Column, bool TwitterSource)
{
    if (Column == colTweet)
        return TwitterSource ? QStringLiteral("Tweet") : QStringLiteral("Text");
    static const char* const captions[colCount] = { "State", "Fit", "Screen Name", "Full Name", "Tweet",
        "Location", "Avatar", "Attachment", "Played", "Last Played", "Floated", "Source" };
    return Column >= 0 && Column < colCount ? QString::fromLatin1(captions[Column]) : QString();
}

int TRundownModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FShown;
}

int TRundownModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : colCount;
}

QVariant TRundownModel::data(const QModelIndex& Index, int Role) const
{
    const TContentItem* item = Index.isValid() ? Item(Index.row()) : nullptr;
    if (!item)
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole:
        return CellText(*item, Index.column(), Now(), FModeration);
    case Qt::ToolTipRole:
        // The post's text is the one cell that is often cut short; the fit mark names its problem.
        if (Index.column() == colFit)
            return FitHint(*item);
        if (Index.column() == colState && FModeration)
            return FModeration->DecisionNote(*item);
        return Index.column() == colTweet ? QVariant(item->GetFieldValue(fnText)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TRundownModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return ColumnCaption(Section, FTwitterSource);
    return QVariant();
}

Qt::ItemFlags TRundownModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}
