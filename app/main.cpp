/*
 * Sets up the Qt application object with its name and version text.
 */
#include "AppFolder.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Graviel Tallis"));
    QApplication::setApplicationVersion(VersionText());
    return 0;
}
