#pragma once
#include <QPointer>
#include <QToolBar>

class QLabel;
class TSaveStatus;

// The warning across the top of the main window while files or folders cannot be written: each
// with the reason and the time it was last written. It does not ask anything and stays until the
// next successful write; hidden while there is nothing to warn about. Main thread only.
class TSaveWarningBar : public QToolBar {
    Q_OBJECT
public:
    explicit TSaveWarningBar(TSaveStatus* Status, QWidget* Parent = nullptr);

    // The warning as shown, one line per file or folder; empty when there is none.
    QString Text() const;
    // Shown exactly while there is a warning, whatever a restored window layout asks for.
    void setVisible(bool Visible) override;

private:
    void Refresh();

    QPointer<TSaveStatus> FStatus;
    QLabel* FLabel;
};
