#include "ui/TfrmDataSources.h"

#include "app/gsEvents.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "ui/TfrmAddDataSource.h"

#include <QAction>

TfrmDataSources::TfrmDataSources(TDataSourceManager* Manager, QWidget* Parent)
    : TfrmListPanel(QStringLiteral("Data Sources"),
        { { QStringLiteral("#"), 35, false }, { QStringLiteral("Name"), 100, true },
            { QStringLiteral("Type"), 100, false }, { QStringLiteral("Description"), 270, true } },
        Manager->EventLinks(), Parent)
    , FManager(Manager)
{
    setObjectName(QStringLiteral("frmDataSources"));
    actionEdit = new QAction(QStringLiteral("Edit..."), this);
    connect(actionAdd, &QAction::triggered, this, [this] { Add(); });
    connect(actionEdit, &QAction::triggered, this, [this] { Edit(); });
    AddToolButton(actionAdd);
    AddToolButton(actionEdit);
    AddToolButton(actionDelete);
    Model()->Refresh();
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
    case 1:
        return source->Name();
    case 2:
        return source->Source ? source->Source->GetName() : QString();
    case 3:
        return source->Description();
    default:
        return QString();
    }
}

void TfrmDataSources::StoreCell(int Row, int Column, const QString& Value)
{
    TLiveDataSource* source = FManager->Item(Row);
    if (Column == 1)
        source->SetName(Value.trimmed());
    else if (Column == 3)
        source->SetDescription(Value);
    else
        return;
    source->EventLinks()->Notify(evSourceNameChanged, source);
    FManager->ScheduleSave();
}

void TfrmDataSources::Add()
{
    if (TDataSourceFactory* factory = TfrmAddDataSource::Execute(FManager, this)) {
        TLiveDataSource* source = factory->CreateDataSource();
        if (source->Source && source->Source->Configure()) {
            source->SetName(source->Source->GetName() + QStringLiteral(" Source"));
            FManager->AddDataSource(source);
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
