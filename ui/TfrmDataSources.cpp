#include "ui/TfrmDataSources.h"

#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "moderation/TModerationFilters.h"
#include "moderation/TfrmSourceFilters.h"
#include "ui/TFeedHealthView.h"
#include "ui/TfrmAddDataSource.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>

TfrmDataSources::TfrmDataSources(TDataSourceManager* Manager, QWidget* Parent)
    : TfrmListPanel(QStringLiteral("Data Sources"),
        { { QStringLiteral("#"), 35, false }, { QStringLiteral("Name"), 100, true },
            { QStringLiteral("Type"), 100, false }, { QStringLiteral("Description"), 270, true },
            { QStringLiteral("Scene"), 110, false }, { QStringLiteral("Health"), 75, false },
            { QStringLiteral("Pending"), 60, false } },
        Manager->EventLinks(), Parent)
    , FManager(Manager)
{
    setObjectName(QStringLiteral("frmDataSources"));
    actionEdit = new QAction(QStringLiteral("Edit..."), this);
    connect(actionAdd, &QAction::triggered, this, [this] { Add(); });
    connect(actionEdit, &QAction::triggered, this, [this] { Edit(); });
    actionFilters = new QAction(QStringLiteral("Filters..."), this);
    connect(actionFilters, &QAction::triggered, this, [this] { EditFilters(); });
    AddToolButton(actionAdd);
    AddToolButton(actionEdit);
    AddToolButton(actionFilters);
    AddToolButton(actionDelete);
    // What the operator checks at a glance stands next to the name; the columns keep their numbers.
    QHeaderView* header = List()->header();
    header->moveSection(header->visualIndex(colHealth), header->visualIndex(colName));
    header->moveSection(header->visualIndex(colPending), header->visualIndex(colName) + 1);
    header->moveSection(header->visualIndex(colScene), header->visualIndex(colPending) + 1);
    Model()->Refresh();
    FStatusTimer.setInterval(1000);
    connect(&FStatusTimer, &QTimer::timeout, this, &TfrmDataSources::RefreshStatus);
    FStatusTimer.start();
}

void TfrmDataSources::RefreshStatus()
{
    const int rows = Model()->rowCount();
    if (rows == 0)
        return;
    emit Model()->dataChanged(Model()->index(0, colScene), Model()->index(rows - 1, colPending));
}

QVariant TfrmDataSources::CellData(int Row, int Column, int Role) const
{
    if (Column != colHealth || (Role != Qt::DecorationRole && Role != Qt::ToolTipRole))
        return QVariant();
    const TFeedHealthView health = TFeedHealthView::Of(FManager->Item(Row), QDateTime::currentDateTimeUtc());
    if (!health.Valid)
        return QVariant();
    return Role == Qt::DecorationRole ? QVariant(TFeedHealthView::Lamp(health.Colour))
                                      : QVariant(health.Hint);
}

int TfrmDataSources::ObjectCount() const
{
    return FManager->Count();
}

TLiveDataSource* TfrmDataSources::SelectedSource() const
{
    const int row = SelectedRow();
    return row >= 0 && row < FManager->Count() ? FManager->Item(row) : nullptr;
}

QString TfrmDataSources::CellText(int Row, int Column) const
{
    TLiveDataSource* source = FManager->Item(Row);
    switch (Column) {
    case colName:
        return source->Name();
    case colType:
        return source->Source ? source->Source->GetName() : QString();
    case colDescription:
        return source->Description();
    case colScene: {
        const TContentScene* scene = source->Scene();
        const QString name = scene ? scene->SceneName() : QStringLiteral("(none)");
        return source->AutoPlay() ? name + QStringLiteral(" \u00B7 AUTO") : name;
    }
    case colHealth:
        return TFeedHealthView::Of(source, QDateTime::currentDateTimeUtc()).Label;
    case colPending:
        return QString::number(source->PendingCount());
    default:
        return QString();
    }
}

void TfrmDataSources::StoreCell(int Row, int Column, const QString& Value)
{
    TLiveDataSource* source = FManager->Item(Row);
    if (Column == colName)
        source->SetName(Value.trimmed());
    else if (Column == colDescription)
        source->SetDescription(Value);
    else
        return;
    source->EventLinks()->Notify(evSourceNameChanged, source);
    FManager->ScheduleSave();
}

void TfrmDataSources::Add()
{
    bool autoRefresh = true;
    if (TDataSourceFactory* factory = TfrmAddDataSource::Execute(FManager, this, &autoRefresh)) {
        TLiveDataSource* source = factory->CreateDataSource();
        if (source->Source && source->Source->Configure()) {
            source->SetName(source->Source->GetName() + QStringLiteral(" Source"));
            FManager->AddDataSource(source);
            // The operator wants to see what the new source brings now, not a period later:
            // switching automatic refresh on fetches at once, otherwise one refresh does.
            source->SetAutoRefresh(autoRefresh);
            if (!autoRefresh)
                source->RefreshData();
            Model()->Refresh();
        } else {
            delete source;
        }
    }
    FManager->ScheduleSave();
}

void TfrmDataSources::Edit()
{
    if (TLiveDataSource* source = SelectedSource(); source && source->Source)
        source->Source->Configure();
    FManager->ScheduleSave();
}

void TfrmDataSources::EditFilters()
{
    TLiveDataSource* source = SelectedSource();
    if (source && ModerationFilters())
        TfrmSourceFilters(*ModerationFilters(), source->GUID(), source->Name(), this).exec();
}

void TfrmDataSources::DeleteSelected()
{
    if (TLiveDataSource* source = SelectedSource()) {
        if (!ConfirmDelete(QStringLiteral("Are you sure you want to delete this data source?")))
            return;
        FManager->Delete(source);
        Model()->Refresh();
    }
    FManager->ScheduleSave();
}

void TfrmDataSources::Open()
{
    if (TLiveDataSource* source = SelectedSource())
        FManager->ShowDataSource(source);
}

bool TfrmDataSources::IsCountEvent(int State) const
{
    return State == evDataSourceAdded || State == evDataSourceDeleted;
}
