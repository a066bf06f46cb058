#pragma once
// Starts the real gvTallis executable for the whole-program tests.
#include "tests/support/TempAppFolder.h"

#include <QProcess>

#include <initializer_list>
#include <utility>

namespace apptest {

// Starts the program in Home's application folder with the given environment on top of the
// test's own (QT_QPA_PLATFORM "offscreen" unless Environment names another); false when it did
// not start.
inline bool StartProgram(QProcess& Program, const gvtest::TempAppFolder& Home,
    std::initializer_list<std::pair<QString, QString>> Environment = {}, const QStringList& Arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GVTALLIS_HOME"), Home.Path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : Environment)
        env.insert(name, value);
    Program.setProcessEnvironment(env);
    Program.start(QStringLiteral(GVTALLIS_EXECUTABLE), Arguments);
    return Program.waitForStarted(30000);
}

} // namespace apptest
