/*
 * Builds a dialog of facts about the running program: version, build, Qt, application folder and
 * licence text. The texts are gathered once, in the constructor; later the dialog reacts only to
 * its folder button and to being closed.
 */
#include "ui/TfrmAbout.h"

#include "foundation/AppFolder.h"
#include "foundation/TmkLogFile.h"
#include "foundation/gvVersion.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString ProgramName = QStringLiteral("Graviel Tallis");

QString LicenceText()
{
    // The text is compiled into the program as a Qt resource. If that cannot be opened, the box
    // shows a sentence with the path of the installed copy instead.
    QFile file(QStringLiteral(":/about/copyright"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The licences are in /usr/share/doc/gvtallis/copyright.");
    return QString::fromUtf8(file.readAll());
}

QLabel* SelectableLabel(const QString& Text)
{
    auto* label = new QLabel(Text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* Parent)
    : QDialog(Parent)
    , FVersion(SelectableLabel(QStringLiteral("v") + VersionText()))
    , FFolder(SelectableLabel(QDir::toNativeSeparators(ApplicationFolder())))
    , FOpenFolder(new QPushButton(QStringLiteral("&Open Folder")))
    , FLicences(new QPlainTextEdit(LicenceText()))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + ProgramName);

    auto* title = new QLabel(ProgramName);
    QFont font = title->font();
    // Scaled from the label's own font, so the title follows the desktop's size: 10 points become
    // 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(FFolder, 1);
    folderRow->addWidget(FOpenFolder);
    auto* facts = new QFormLayout;
    facts->addRow(QStringLiteral("Version:"), FVersion);
    // The compiler joins the adjacent literals into one, so both GV_ macros must expand to string
    // literals.
    facts->addRow(QStringLiteral("Build:"),
        SelectableLabel(QStringLiteral(GV_VERSION_TEXT ", " GV_BUILD_TYPE ", compiler " __VERSION__ ", ")
            + QSysInfo::buildCpuArchitecture()));
    // qVersion() is the library loaded now, QT_VERSION_STR the one compiled against; they differ
    // after Qt is updated without a rebuild.
    facts->addRow(QStringLiteral("Qt:"),
        SelectableLabel(QStringLiteral("%1 (built with " QT_VERSION_STR ")").arg(QLatin1String(qVersion()))));
    facts->addRow(QStringLiteral("Application folder:"), folderRow);

    FLicences->setReadOnly(true);
    FLicences->setLineWrapMode(QPlainTextEdit::NoWrap);
    FLicences->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);

    // The labels, the button and the text box were made without a parent; placing them in this
    // layout makes them children of the dialog, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(facts);
    layout->addWidget(new QLabel(QStringLiteral("Licences:")));
    layout->addWidget(FLicences, 1);
    layout->addWidget(buttons);
    resize(640, 520);

    connect(FOpenFolder, &QPushButton::clicked, this, [] {
        const QString folder = ApplicationFolder();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            Log(QStringLiteral("Cannot open the application folder ") + folder);
    });
    // A Close button has the reject role, so the box emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
