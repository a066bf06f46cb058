#pragma once
#include <QString>

// The sample posts a new operator can start with: a playlist, and its pictures placed in the
// image cache folder so they show without a network.

// The folder a run looks for the demo in: "Demo" under the application folder, or an installed
// copy's when the application folder has no demo playlist.
QString DemoFolder();
// Creates the application folder; an installed copy's new one gets the installed demo engine
// project (an "Engine/Engine.ini" naming it) unless it has an engine project of its own. Failures
// are logged; the program then runs without a project.
void SeedApplicationFolder();
// True when the application folder has neither "Sources.xml" nor "Playlists.xml" and a demo is there.
bool DemoContentAvailable();
// Copies the demo playlist to "Playlists.xml" and its pictures into ImageFolder under the names the
// image cache uses, and the demo's "Sources.xml" (a Local File source over "Demo/Posts.csv") and
// "Config.xml" (GPI rules for it) where the folder has none. Call before the image cache starts.
// False when the playlist could not be copied.
bool InstallDemoContent(const QString& ImageFolder);
