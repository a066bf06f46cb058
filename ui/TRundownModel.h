#pragma once
#include "content/TContentItem.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

#include <functional>

class TBaseDataSource;
class TModeration;

// The rows of a rundown: one per item of its data source, in the source's order. It keeps only
// references to the items (the source owns them) and changes its rows only when told of the
// source's events. Appends are folded: a feed adds items one by one, each waiting for the main
// thread, so every addition would cost a relayout and a repaint; instead the rows appended within
// FlushDelayMs reach the view as one insertion. Main thread only.
class TRundownModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns in display order.
    enum TColumn {
        colState,
        colFit,
        colScreenName,
        colFullName,
        colTweet,
        colLocation,
        colAvatar,
        colAttachment,
        colPlayed,
        colLastPlayed,
        colFloated,
        colSource,
        colCount
    };

    // The longest an appended row waits before the view is told of it.
    static constexpr int FlushDelayMs = 30;

    // Moderation (nullptr: none) must outlive the model.
    explicit TRundownModel(TModeration* Moderation = nullptr, QObject* Parent = nullptr);
    ~TRundownModel() override;

    // Replaces every row with the items of Source in its order; nullptr leaves no rows.
    void Reset(TBaseDataSource* Source);
    // Appends a row for Item; an item that already has a row here is ignored.
    void ItemAdded(TContentItem* Item);
    // Moves Item's row right behind the row of Before, or when Before is nullptr right in front
    // of the row of After; unknown items are ignored.
    void ItemMoved(TContentItem* Item, const TContentItem* Before, const TContentItem* After);
    // Deletes Item's row and clears its Node; unknown items are ignored.
    void ItemRemoved(TContentItem* Item);
    // Between BeginHold and EndHold row changes are not announced one by one; EndHold resets the
    // view once. Nested holds count.
    void BeginHold();
    void EndHold();
    // Announces pending appended rows now.
    void Flush();

    // The item of a row; nullptr outside the rows the view knows.
    TContentItem* Item(int Row) const { return Row >= 0 && Row < FShown ? FRows[Row] : nullptr; }
    // The row of Item, or -1.
    int RowOf(const TContentItem* Item) const;
    // Index of Item's row in Column; invalid when Item has no row.
    QModelIndex IndexOf(const TContentItem* Item, int Column = 0) const;
    // Tells the view that Item's row must be repainted (nothing for unknown items).
    void RepaintItem(const TContentItem* Item);
    TModeration* Moderation() const { return FModeration; }

    // The cell text of Item in Column, with Now as the current tick count; Moderation (nullptr:
    // none) adds the decisions of other seats.
    static QString CellText(
        const TContentItem& Item, int Column, quint32 Now, const TModeration* Moderation = nullptr);
    // Nothing before the check and when the texts fit, "⚠" when they do not, "unknown" when the
    // engine cannot say.
    static QString FitText(const TContentItem& Item);
    // The problems the check found, one per line; empty when there are none.
    static QString FitHint(const TContentItem& Item);
    // "blocked by @seat-2, 20:14" while a decision of another seat keeps the item out or back.
    static QString TeamNote(const TContentItem& Item, const TModeration* Moderation);
    // "On Air", "Cued", "Up Next", or "" for idle.
    static QString StateText(TContentStatus Status);
    // "" while never played, "< 5s" under five seconds, else "45s" or "1m 5s" in steps of five.
    static QString LastPlayedText(const TContentItem& Item, quint32 Now);
    // The heading of Column; the post's text is "Tweet" in a Twitter source, "Text" elsewhere.
    static QString ColumnCaption(int Column, bool TwitterSource = false);

    // The tick counter "Last Played" is measured with (tests set a fixed one).
    quint32 Now() const { return FTickSource(); }
    void SetTickSource(std::function<quint32()> Source) { FTickSource = std::move(Source); }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    void ScheduleFlush();

    TModeration* FModeration;

    // Every item with a row, the pending appends at the end.
    QList<TContentItem*> FRows;
    // How many of FRows the view has been told of.
    int FShown = 0;
    int FHold = 0;
    bool FTwitterSource = false;
    QTimer FFlushTimer;
    std::function<quint32()> FTickSource;
};
