#pragma once
#include "foundation/TXMLElement.h"

#include <string>

// A one-line picture of a subtree, so tests can state a whole expected tree:
// name[attr=value;...]"text"(child child), with CR and LF shown as \r and \n.
inline std::string XMLDump(const TXMLElement* E)
{
    if (!E)
        return "<none>";
    QString S = E->Name();
    if (const TXMLAttributes* A = E->Attributes()) {
        S += u'[';
        for (int I = 0; I < A->Count(); ++I)
            S += (I ? QStringLiteral(";") : QString()) + A->Item(I)->Name() + u'=' + A->Item(I)->Value();
        S += u']';
    }
    if (!E->Text().IsEmpty()) {
        QString T = E->Text().Value();
        T.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        S += u'"' + T + u'"';
    }
    std::string Out = S.toStdString();
    if (E->HasChildren()) {
        Out += '(';
        for (int I = 0; I < E->ChildCount(); ++I)
            Out += (I ? " " : "") + XMLDump(E->Child(I));
        Out += ')';
    }
    return Out;
}
