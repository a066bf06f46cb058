#include "moderation/TfrmSourceFilters.h"

#include "moderation/TFilteredView.h"
#include "moderation/TFiltersEditor.h"
#include "moderation/TModeration.h"
#include "moderation/TModerationFilters.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

void WarnOfProblems(QWidget* Parent, const QStringList& Problems)
{
    if (!Problems.isEmpty())
        QMessageBox::warning(Parent, QStringLiteral("Filters"),
            QStringLiteral("These entries cannot be used; the others work:\n\n")
                + Problems.join(QLatin1Char('\n')));
}

} // namespace

TfrmSourceFilters::TfrmSourceFilters(
    TModerationFilters& Filters, const QUuid& Source, const QString& Name, QWidget* Parent)
    : QDialog(Parent)
    , FFilters(Filters)
    , FSource(Source)
    , FTabs(new QTabWidget(this))
    , FEditor(new TFiltersEditor(this))
    , FFiltered(new TFilteredView(Filters, Source, this))
{
    setWindowTitle(QStringLiteral("Filters of ") + Name);
    FEditor->SetSettings(Filters.Filter().SourceSettings(Source));
    FEditor->ShowProblems(Filters.Filter().Problems(Source));
    FTabs->addTab(FEditor, QStringLiteral("Filters"));
    FTabs->addTab(FFiltered, QStringLiteral("Filtered"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        WarnOfProblems(this, Apply());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("These filters apply to this source on top of the global ones "
                                  "(Configure > Filters)."),
            this));
    layout->addWidget(FTabs, 1);
    layout->addWidget(buttons);
    resize(820, 560);
}

QStringList TfrmSourceFilters::Apply()
{
    FFilters.Filter().SetSourceSettings(FSource, FEditor->Settings());
    QString error;
    if (!FFilters.Save(error))
        QMessageBox::warning(
            this, QStringLiteral("Filters"), QStringLiteral("The filters could not be saved: ") + error);
    const QStringList problems = FFilters.Filter().Problems(FSource);
    FEditor->ShowProblems(problems);
    return problems;
}

QStringList ApplyGlobalFilters(TModerationFilters& Filters, const TFiltersEditor& Editor)
{
    if (Filters.Filter().Global() != Editor.Settings())
        if (TModeration* moderation = Filters.Moderation())
            moderation->ShareFilters(Editor.Settings());
    Filters.Filter().SetGlobal(Editor.Settings());
    QString error;
    Filters.Save(error);
    return Filters.Filter().Problems();
}

TFiltersEditor* CreateGlobalFiltersPage(QDialog& Dialog)
{
    auto* editor = new TFiltersEditor(&Dialog);
    TModerationFilters* filters = ModerationFilters();
    if (!filters) {
        editor->setEnabled(false);
        return editor;
    }
    editor->SetSettings(filters->Filter().Global());
    editor->ShowProblems(filters->Filter().Problems());
    QObject::connect(&Dialog, &QDialog::accepted, editor, [editor, &Dialog] {
        if (TModerationFilters* current = ModerationFilters())
            WarnOfProblems(&Dialog, ApplyGlobalFilters(*current, *editor));
    });
    return editor;
}
