#pragma once
#include <QString>

// The sample posts a new operator can start with: a playlist, and its pictures placed in the
// image cache folder so they show without a network.

// The folder a run looks for the demo in: "Demo" under the application folder.
QString DemoFolder();
// True when the application folder has neither "Sources.xml" nor "Playlists.xml" and a demo is there.
bool DemoContentAvailable();
// Copies the demo playlist to "Playlists.xml" and its pictures into ImageFolder under the names the
// image cache uses, and the demo's "Sources.xml" (a Local File source over "Demo/Posts.csv") and
// "Config.xml" (GPI rules for it) where the folder has none. Call before the image cache starts.
// False when the playlist could not be copied.
bool InstallDemoContent(const QString& ImageFolder);
