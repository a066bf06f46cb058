#include "moderation/TFiltersEditor.h"

#include "moderation/TPostFilter.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TFiltersEditor::TFiltersEditor(QWidget* Parent)
    : QWidget(Parent)
    , FBlockList(new QPlainTextEdit(this))
    , FProblems(new QLabel(this))
    , FLanguages(new QListWidget(this))
    , FReposts(new QCheckBox(QStringLiteral("Drop reposts"), this))
    , FReplies(new QCheckBox(QStringLiteral("Drop replies"), this))
    , FLinks(new QCheckBox(QStringLiteral("Drop posts with links"), this))
    , FNoText(new QCheckBox(QStringLiteral("Drop posts without text"), this))
    , FOlderThan(new QSpinBox(this))
{
    FBlockList->setObjectName(QStringLiteral("memoBlockList"));
    FBlockList->setPlaceholderText(QStringLiteral("One word or phrase a line"));
    FBlockList->setLineWrapMode(QPlainTextEdit::NoWrap);
    FProblems->setObjectName(QStringLiteral("lblProblems"));
    FProblems->setWordWrap(true);
    FProblems->setStyleSheet(QStringLiteral("color: #B00000"));
    FProblems->hide();
    auto* words = new QGroupBox(QStringLiteral("Blocked words and phrases"), this);
    auto* wordsLayout = new QVBoxLayout(words);
    wordsLayout->addWidget(
        new QLabel(QStringLiteral("Whole words; \"contains: \" before an entry matches it anywhere, "
                                  "\"regex: \" makes it a regular expression."),
            words));
    wordsLayout->addWidget(FBlockList, 1);
    wordsLayout->addWidget(FProblems);

    FLanguages->setObjectName(QStringLiteral("listLanguages"));
    for (const auto& [code, name] : TPostFilter::AvailableLanguages()) {
        auto* item = new QListWidgetItem(name, FLanguages);
        item->setData(Qt::UserRole, code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* languages = new QGroupBox(QStringLiteral("Word lists"), this);
    auto* languagesLayout = new QVBoxLayout(languages);
    languagesLayout->addWidget(FLanguages);
    languagesLayout->addWidget(
        new QLabel(QStringLiteral("Edit them in ") + TPostFilter::WordListFolder(), languages));

    FOlderThan->setObjectName(QStringLiteral("spinOlderThan"));
    FOlderThan->setRange(0, 7 * 24 * 60);
    FOlderThan->setSuffix(QStringLiteral(" min"));
    FOlderThan->setSpecialValueText(QStringLiteral("Off"));
    auto* rules = new QGroupBox(QStringLiteral("Drop"), this);
    auto* rulesLayout = new QFormLayout(rules);
    for (QCheckBox* box : { FReposts, FReplies, FLinks, FNoText })
        rulesLayout->addRow(box);
    rulesLayout->addRow(QStringLiteral("Posts older than"), FOlderThan);

    auto* side = new QVBoxLayout;
    side->addWidget(languages, 1);
    side->addWidget(rules);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(words, 3);
    layout->addLayout(side, 2);
}

void TFiltersEditor::SetSettings(const TFilterSettings& Settings)
{
    FBlockList->setPlainText(Settings.BlockList);
    FUnlisted = Settings.Languages;
    for (int i = 0; i < FLanguages->count(); ++i) {
        QListWidgetItem* item = FLanguages->item(i);
        const QString code = item->data(Qt::UserRole).toString();
        item->setCheckState(Settings.Languages.contains(code) ? Qt::Checked : Qt::Unchecked);
        FUnlisted.removeAll(code);
    }
    FReposts->setChecked(Settings.DropReposts);
    FReplies->setChecked(Settings.DropReplies);
    FLinks->setChecked(Settings.DropLinks);
    FNoText->setChecked(Settings.DropWithoutText);
    FOlderThan->setValue(Settings.MaxAgeMinutes);
}

TFilterSettings TFiltersEditor::Settings() const
{
    TFilterSettings settings;
    settings.BlockList = FBlockList->toPlainText();
    settings.Languages = FUnlisted;
    for (int i = 0; i < FLanguages->count(); ++i)
        if (FLanguages->item(i)->checkState() == Qt::Checked)
            settings.Languages << FLanguages->item(i)->data(Qt::UserRole).toString();
    settings.DropReposts = FReposts->isChecked();
    settings.DropReplies = FReplies->isChecked();
    settings.DropLinks = FLinks->isChecked();
    settings.DropWithoutText = FNoText->isChecked();
    settings.MaxAgeMinutes = FOlderThan->value();
    return settings;
}

void TFiltersEditor::ShowProblems(const QStringList& Problems)
{
    FProblems->setText(Problems.join(QLatin1Char('\n')));
    FProblems->setVisible(!Problems.isEmpty());
}
