/*
 * Writes the state of the rundowns and whether the output window is open to an XML file, and reads
 * it back. Save and Load share the element names below and must also agree on the attribute names.
 * Load returns a default state when the file cannot be read or its root is another element.
 */
#include "ui/TShowState.h"

#include "foundation/TXMLUnicode.h"

namespace {
const QString SettingsElement = QStringLiteral("settings");
const QString RundownElement = QStringLiteral("rundown");
const QString OutputElement = QStringLiteral("output");
} // namespace

bool TShowState::Save(const QString& FileName) const
{
    TXMLUnicode xml;
    xml.CreateElement(SettingsElement);
    xml.AddAttrib(QStringLiteral("version"), qint32(1));
    for (const TRundown& rundown : Rundowns) {
        xml.CreateElement(RundownElement);
        xml.AddAttrib(QStringLiteral("guid"), rundown.GUID.toString(QUuid::WithBraces).toUpper());
        // A negative index means no playlist, and both attributes are left out; Load then falls
        // back to -1 for the index.
        if (rundown.PlaylistIndex >= 0) {
            xml.AddAttrib(QStringLiteral("playlist"), qint32(rundown.PlaylistIndex));
            xml.AddAttrib(QStringLiteral("name"), rundown.Name);
        }
        xml.AddAttrib(QStringLiteral("playback"), rundown.PlaybackEnabled);
        if (!rundown.CuedItemID.isEmpty())
            xml.AddAttrib(QStringLiteral("cued"), rundown.CuedItemID);
        xml.CloseElement();
    }
    xml.CreateElement(OutputElement);
    xml.AddAttrib(QStringLiteral("open"), OutputWindowOpen);
    xml.CloseElement();
    xml.CloseElement();
    return xml.SaveToFile(FileName);
}

TShowState TShowState::Load(const QString& FileName)
{
    TShowState state;
    TXMLUnicode xml;
    if (!xml.LoadFromFile(FileName) || !xml.SetRoot() || xml.Root()->Name() != SettingsElement)
        return state;
    while (xml.Next(RundownElement)) {
        TRundown rundown;
        rundown.GUID = xml.GetAttrib(QStringLiteral("guid")).AsGUID();
        rundown.PlaylistIndex = xml.GetAttrib(QStringLiteral("playlist")).AsInteger(-1);
        rundown.Name = xml.GetAttrib(QStringLiteral("name")).AsString();
        rundown.PlaybackEnabled = xml.GetAttrib(QStringLiteral("playback")).AsBool(false);
        rundown.CuedItemID = xml.GetAttrib(QStringLiteral("cued")).AsString();
        // An entry whose guid reads as null is dropped, and the loop goes on with the next.
        if (!rundown.GUID.isNull())
            state.Rundowns << rundown;
    }
    // The loop has moved the position through the rundown elements, so the search for the output
    // element starts again from the root.
    xml.SetRoot();
    if (xml.MoveTo(OutputElement))
        state.OutputWindowOpen = xml.GetAttrib(QStringLiteral("open")).AsBool(false);
    return state;
}
