#pragma once
#include "moderation/TAsRunLog.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the "As-Run" dock: one per as-run entry, in log order, the time in local time.
// Main thread only.
class TAsRunModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colTime,
        colEvent,
        colScene,
        colSource,
        colAuthor,
        colText,
        colTakenBy,
        colDetail,
        colCount
    };

    explicit TAsRunModel(QObject* Parent = nullptr);

    // Replaces every row.
    void SetEntries(QList<TAsRunEntry> Entries);
    void Append(const TAsRunEntry& Entry);
    // The cell text of Entry in Column.
    static QString CellText(const TAsRunEntry& Entry, int Column);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    QList<TAsRunEntry> FEntries;
};
