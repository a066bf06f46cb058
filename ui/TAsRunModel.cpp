#include "ui/TAsRunModel.h"

TAsRunModel::TAsRunModel(QObject* Parent)
    : QAbstractTableModel(Parent)
{
}

void TAsRunModel::SetEntries(QList<TAsRunEntry> Entries)
{
    beginResetModel();
    FEntries = std::move(Entries);
    endResetModel();
}

void TAsRunModel::Append(const TAsRunEntry& Entry)
{
    beginInsertRows(QModelIndex(), int(FEntries.size()), int(FEntries.size()));
    FEntries.append(Entry);
    endInsertRows();
}

QString TAsRunModel::CellText(const TAsRunEntry& Entry, int Column)
{
    switch (Column) {
    case colTime:
        return Entry.Time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    case colEvent:
        return Entry.Event;
    case colScene:
        return Entry.Scene;
    case colSource:
        return Entry.Source;
    case colAuthor:
        return Entry.Author;
    case colText:
        return Entry.Text;
    case colTakenBy:
        return Entry.TakenBy;
    case colDetail:
        return Entry.Detail;
    default:
        return QString();
    }
}

int TAsRunModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : int(FEntries.size());
}

int TAsRunModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : colCount;
}

QVariant TAsRunModel::data(const QModelIndex& Index, int Role) const
{
    if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= FEntries.size())
        return QVariant();
    return CellText(FEntries[Index.row()], Index.column());
}

QVariant TAsRunModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    static const QStringList captions { QStringLiteral("Time"), QStringLiteral("Event"),
        QStringLiteral("Scene"), QStringLiteral("Data Source"), QStringLiteral("Author"),
        QStringLiteral("Text"), QStringLiteral("Taken By"), QStringLiteral("Detail") };
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 || Section >= captions.size())
        return QVariant();
    return captions[Section];
}
