#pragma once
#include <QFile>
#include <QString>

// Loads one of the program's own files into the empty document Xml (TXML or TXMLUnicode).
// False when the file does not exist. Otherwise true, with Problem saying why it is not one
// complete document whose root is RootName (TXMLBase::DocumentProblem), or why it cannot be
// read; empty when it is whole.
template <class TDocument>
bool LoadDocumentFile(TDocument& Xml, const QString& FileName, const QString& RootName, QString& Problem)
{
    Problem.clear();
    QFile file(FileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        Problem = QStringLiteral("it cannot be opened (%1)").arg(file.errorString());
    else if (file.size() == 0)
        Problem = QStringLiteral("the file is empty");
    else if (!Xml.LoadFromStream(file) && file.error() != QFileDevice::NoError)
        Problem = QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    else
        Problem = Xml.DocumentProblem(RootName);
    return true;
}
