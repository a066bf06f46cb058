// The poll's controls in the rundown and its settings dialog.
#include "polls/TPollSource.h"

#include "app/TgsHost.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

QWidget* TPollSource::GetCustomPane()
{
    if (FPane)
        return FPane;
    FPane = new QWidget;
    FPane->setObjectName(QStringLiteral("pollPane"));
    FPane->setWindowTitle(QStringLiteral("Poll"));
    auto* layout = new QVBoxLayout(FPane);
    FStatusLabel = new QLabel(FPane);
    FStatusLabel->setObjectName(QStringLiteral("lblPollStatus"));
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& Name, const QString& Caption, auto Action) {
        auto* result = new QPushButton(Caption, FPane);
        result->setObjectName(Name);
        QObject::connect(result, &QPushButton::clicked, FPane, Action);
        buttons->addWidget(result);
        return result;
    };
    FOpenButton = button(QStringLiteral("btnPollOpen"), QStringLiteral("Open"), [this] { OpenPoll(); });
    FCloseButton = button(QStringLiteral("btnPollClose"), QStringLiteral("Close"), [this] { ClosePoll(); });
    button(QStringLiteral("btnPollReset"), QStringLiteral("Reset"), [this] { ResetPoll(); });
    button(QStringLiteral("btnPollShow"), QStringLiteral("Show"), [this] { ShowPoll(); });
    layout->addWidget(FStatusLabel);
    layout->addLayout(buttons);
    layout->addStretch();
    UpdatePane();
    return FPane;
}

void TPollSource::UpdatePane()
{
    if (!FPane)
        return;
    QString status = FOpen ? QStringLiteral("Open") : QStringLiteral("Closed");
    if (FOpen && FClosesAt.isValid()) {
        const qint64 left
            = qMax<qint64>(0, (QDateTime::currentDateTimeUtc().msecsTo(FClosesAt) + 999) / 1000);
        status += QStringLiteral(", closes in %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    status += QStringLiteral(" - %1 votes").arg(FCount.Total());
    FStatusLabel->setText(status);
    FOpenButton->setEnabled(!FOpen);
    FCloseButton->setEnabled(FOpen);
}

bool TPollSource::Configure()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmPollConfig"));
    dialog.setWindowTitle(QStringLiteral("Poll Settings"));
    auto* form = new QFormLayout(&dialog);
    auto* question = new QLineEdit(FQuestion, &dialog);
    question->setObjectName(QStringLiteral("edQuestion"));
    form->addRow(QStringLiteral("Question:"), question);
    auto* options = new QPlainTextEdit(&dialog);
    options->setObjectName(QStringLiteral("edOptions"));
    options->setToolTip(
        QStringLiteral("One option a line: its text, then after \"|\" the words that vote for it "
                       "besides its number and text, e.g. \"Red | #TeamRed\""));
    QStringList lines;
    for (const TPollOption& option : FOptions)
        lines << (option.Words.isEmpty()
                ? option.Text
                : option.Text + QStringLiteral(" | ") + option.Words.join(QLatin1Char(' ')));
    options->setPlainText(lines.join(QLatin1Char('\n')));
    form->addRow(QStringLiteral("Options:"), options);
    auto* rule = new QComboBox(&dialog);
    rule->setObjectName(QStringLiteral("cbVoteRule"));
    rule->addItems({ QStringLiteral("First vote counts"), QStringLiteral("Last vote counts") });
    rule->setCurrentIndex(FCount.Rule() == TPollCount::vrLastCounts ? 1 : 0);
    form->addRow(QStringLiteral("Votes:"), rule);
    auto* closeAfter = new QSpinBox(&dialog);
    closeAfter->setObjectName(QStringLiteral("seCloseAfter"));
    closeAfter->setRange(0, 24 * 3600);
    closeAfter->setSuffix(QStringLiteral(" s"));
    closeAfter->setSpecialValueText(QStringLiteral("never"));
    closeAfter->setValue(FCloseAfterSeconds);
    form->addRow(QStringLiteral("Close after:"), closeAfter);
    auto* sources = new QListWidget(&dialog);
    sources->setObjectName(QStringLiteral("lbCountFrom"));
    TDataSourceManager* manager = gsHost() ? gsHost()->DataSourceManager() : nullptr;
    for (int i = 0; manager && i < manager->Count(); ++i) {
        TLiveDataSource* source = manager->Item(i);
        if (source == Source() || dynamic_cast<TPollSource*>(source->Source.get()))
            continue;
        auto* row = new QListWidgetItem(source->Name(), sources);
        row->setData(Qt::UserRole, source->GUID());
        row->setCheckState(FCounted.contains(source->GUID()) ? Qt::Checked : Qt::Unchecked);
    }
    form->addRow(QStringLiteral("Count votes from:"), sources);
    auto* problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("lblProblem"));
    form->addRow(problem);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(box);
    QList<TPollOption> parsed;
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        parsed.clear();
        for (const QString& line : options->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            const QString text = (bar < 0 ? line : line.left(bar)).trimmed();
            if (!text.isEmpty())
                parsed << TPollOption { text,
                    bar < 0 ? QStringList() : line.mid(bar + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts) };
        }
        if (parsed.size() < MinOptions || parsed.size() > MaxOptions) {
            problem->setText(QStringLiteral("A poll has %1 to %2 options.").arg(MinOptions).arg(MaxOptions));
            return;
        }
        dialog.accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SetRule(rule->currentIndex() == 1 ? TPollCount::vrLastCounts : TPollCount::vrFirstCounts);
    SetCloseAfterSeconds(closeAfter->value());
    FCounted.clear();
    for (int i = 0; i < sources->count(); ++i)
        if (sources->item(i)->checkState() == Qt::Checked)
            FCounted << sources->item(i)->data(Qt::UserRole).toUuid();
    SetPoll(question->text().trimmed(), parsed);
    return true;
}
