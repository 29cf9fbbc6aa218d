#pragma once
// The start-up steps that fix the application's paths and prepare its folders, the settings
// file and the downloader tool. The main window's creation handler runs them in order.

#include <QString>

namespace vantelo {

// Every path the program works with, fixed at start-up. Only outputdir changes later.
struct AppPaths
{
    QString appname;     // "Vantelo"
    QString vs;          // the version text
    QString myURL;       // the product's web page
    QString AVlib;       // the bundle's resource folder, ending in "/"
    QString xmlFile;     // AVlib + "profile.xml"
    QString SupportPath; // the data folder: the list, its pictures and the tool folder
    QString appPath;     // SupportPath + "/lib": the tool folder
    QString spath;       // the settings folder + "/Settings.plist"
    QString outputdir;   // the output folder
};

// The folder the program runs from, ending in "/": the bundle's Contents/MacOS/, next to its
// resources. Programs built outside the bundle that start the window (tests, benchmarks, demos)
// name the bundle's folder with useProgramFolder first.
QString programFolder();
void useProgramFolder(const QString& folder);

// The fixed texts and the paths that follow from the executable's folder (with its trailing
// "/") and the home folder. The resource folder drops the executable folder's last six
// characters ("MacOS/") without looking at them.
AppPaths fixPaths(const QString& exeDir, const QString& home);

// Has the encoder load its media libraries from AVlib when they are not loaded yet.
void loadMediaLibraries(const AppPaths& paths);

// Moves a support folder left under ~/Library by an earlier version to the system's folders,
// then makes the data and settings folders (with their parents), the tool folder, the settings
// file when missing, the tool, and the output folder: the stored one, or the default
// documents folder + "/Vantelo" (made one level deep), stored.
void prepareSupportFolder(AppPaths& paths, const QString& home);

// Writes the embedded tool as appPath + "/youtube-dl" when no file is there, and makes it
// executable. A file that is there is never replaced.
void getresource(const QString& appPath);

} // namespace vantelo
