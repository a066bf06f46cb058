#pragma once
#include "foundation/TXMLElement.h"

#include <string>

// A one-line picture of a subtree, so tests can state a whole expected tree:
// name[attr=value;...]"text"(child child), with CR and LF shown as \r and \n.
inline std::string XMLDump(const TXMLElement* E)
{
    if (!E)
        return "<none>";
    QString s = E->Name();
    if (const TXMLAttributes* a = E->Attributes()) {
        s += u'[';
        for (int i = 0; i < a->Count(); ++i)
            s += (i ? QStringLiteral(";") : QString()) + a->Item(i)->Name() + u'=' + a->Item(i)->Value();
        s += u']';
    }
    if (!E->Text().IsEmpty()) {
        QString t = E->Text().Value();
        t.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        s += u'"' + t + u'"';
    }
    std::string out = s.toStdString();
    if (E->HasChildren()) {
        out += '(';
        for (int i = 0; i < E->ChildCount(); ++i)
            out += (i ? " " : "") + XMLDump(E->Child(i));
        out += ')';
    }
    return out;
}
