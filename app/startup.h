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
    QString SupportPath; // home + "/Library/Application Support/com.orrindale.vantelo"
    QString appPath;     // SupportPath + "/lib": the tool folder
    QString spath;       // SupportPath + "/Settings.plist"
    QString outputdir;   // the output folder
};

// The fixed texts and the paths that follow from the executable's folder (with its trailing
// "/") and the home folder. The resource folder drops the executable folder's last six
// characters ("MacOS/") without looking at them.
AppPaths fixPaths(const QString& exeDir, const QString& home);

// Has the encoder load its media libraries from AVlib when they are not loaded yet.
void loadMediaLibraries(const AppPaths& paths);

// The support folder (and its parents: a fresh home has no Library/Application Support),
// the tool folder, the settings file when missing, the tool, and the output folder: the
// stored one, or the default home + "/Documents/Vantelo" (made one level deep), stored.
void prepareSupportFolder(AppPaths& paths, const QString& home);

// Writes the embedded tool as appPath + "/youtube-dl" when no file is there, and makes it
// executable. A file that is there is never replaced.
void getresource(const QString& appPath);

} // namespace vantelo
