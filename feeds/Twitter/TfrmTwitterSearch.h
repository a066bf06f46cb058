#pragma once
#include <QEvent>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTwitterSource;

// The search panel of a Twitter source ("Twitter Search"), embedded by the rundown beside its
// list: query, result type, language, result count, the two search options, the refresh button
// and the service's rate-limit counters. Main thread only.
class TfrmTwitterSearch : public QWidget {
public:
    // The event number the panel posts to itself to show new rate-limit counters.
    static constexpr int RateLimitMessage = 1124;
    static QEvent::Type RateLimitEventType() { return QEvent::Type(RateLimitMessage); }

    explicit TfrmTwitterSearch(QWidget* Parent = nullptr);

    // Keeps Source and shows its search settings; nullptr only forgets the source (the panel
    // then does nothing on refresh).
    void SetSource(TTwitterSource* Source);
    // Stores the counters and shows them once the event loop runs (-1: not known).
    void SetRateLimit(int Total, int Remaining);
    // Starts the search of the controls; an empty query (after trimming) is refused with a
    // message box and searches nothing.
    void btnRefreshClick();

    // The language the controls ask for: the code of the chosen entry, or the first two letters
    // of a typed text in lower case.
    QString SelectedLanguage() const;
    // The colour the remaining-searches counter is shown in.
    static QColor RemainingColour(int Remaining);

    QLineEdit* editQuery;
    QRadioButton* rbMixed;
    QRadioButton* rbRecent;
    QRadioButton* rbPopular;
    QComboBox* cbLang;
    QSpinBox* spinMaxResults;
    QCheckBox* cbExcludeRetweets;
    QCheckBox* cbClearItems;
    QPushButton* btnRefresh;
    QGroupBox* groupRateLimit;
    QLabel* lblRateLimitRemaining;
    QLabel* lblRateLimitTotal;

protected:
    bool event(QEvent* Event) override;

private:
    void ShowRateLimit();

    TTwitterSource* FSource = nullptr;
    int FRateLimitTotal = -1;
    int FRateLimitRemaining = -1;
};
