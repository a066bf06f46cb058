#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "About": the version and build, the Qt version, the application folder with a button that
// opens it in the desktop's file manager, and the licences of what the program ships (the
// package's copyright file).
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* Parent = nullptr);

    QLabel* VersionLabel() const { return FVersion; }
    QLabel* FolderLabel() const { return FFolder; }
    QPushButton* OpenFolderButton() const { return FOpenFolder; }
    QPlainTextEdit* Licences() const { return FLicences; }

private:
    QLabel* FVersion;
    QLabel* FFolder;
    QPushButton* FOpenFolder;
    QPlainTextEdit* FLicences;
};
