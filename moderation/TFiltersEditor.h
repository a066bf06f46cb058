#pragma once
#include "moderation/TFilterSettings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

// Edits one set of filters: the blocked words and phrases (one a line; "contains: " or "regex: "
// before an entry), the languages whose word lists apply, and the drop rules. Problems of the list
// (an invalid regular expression, say) are shown under it.
class TFiltersEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFiltersEditor(QWidget* Parent = nullptr);

    void SetSettings(const TFilterSettings& Settings);
    TFilterSettings Settings() const;
    // Shows why entries cannot be used; none hides the note.
    void ShowProblems(const QStringList& Problems);

    QPlainTextEdit* memoBlockList() const { return FBlockList; }
    QListWidget* listLanguages() const { return FLanguages; }
    QCheckBox* cbReposts() const { return FReposts; }
    QCheckBox* cbLinks() const { return FLinks; }
    QSpinBox* spinOlderThan() const { return FOlderThan; }
    QLabel* lblProblems() const { return FProblems; }

private:
    QPlainTextEdit* FBlockList;
    QLabel* FProblems;
    QListWidget* FLanguages;
    QCheckBox* FReposts;
    QCheckBox* FReplies;
    QCheckBox* FLinks;
    QCheckBox* FNoText;
    QSpinBox* FOlderThan;
    // Picked languages that have no list here: kept as they are.
    QStringList FUnlisted;
};
