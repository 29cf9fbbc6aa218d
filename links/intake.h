#pragma once
// Window-free parts of the link intake: the downloader tool's command lines, the choice of the
// file name and title from the name query's output, and the thumbnail files the tool leaves.

#include <QDir>
#include <QString>
#include <QStringList>

#include "tool/commands.h"
#include "tool/filenames.h"

namespace vantelo {

// A new GUID in its 38-character text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
QString CreateTempFileName();

// The tool's argument lists are in tool/commands.h, the name rule in tool/filenames.h.

// GetTitle's choice from the name query's output text (standard output, then standard error):
// split into lines (LF, CR, CR LF end a line; a final line break starts no new line); going from
// the last line up to the second, drop lines that are blank (only characters 0..32); then
// none left: FFileName unchanged; one: that line; two or more: the second line (untrimmed).
// FfileTitle becomes the text before the last "-" of FFileName; without "-" it is unchanged.
void pickFileNameAndTitle(const QString& output, QString& FFileName, QString& FfileTitle);

// The warning retry: the name query is asked again while FFileName begins with "WARNING".
constexpr int kMaxNameRetries = 2;
bool needsNameRetry(const QString& FFileName); // begins with "WARNING" (case-sensitive)
// The last non-blank line of output that does not begin with "WARNING", or empty text.
QString lastNonWarningLine(const QString& output);
// The one name rule over the outputs of successive name queries, as the intake runs them:
// each output is picked from (pickFileNameAndTitle) and the query is asked again while the
// choice is a warning, at most kMaxNameRetries times. When the last choice is still a
// warning, the last non-warning line of the last output is taken instead; with none, there
// is no file name (a warning is never saved under). A name taken becomes a safe file component.
class NameChoice
{
public:
    // Takes one query's output; true when the rule asks for another query.
    bool take(const QString& output);
    // After the last query: the fallback and the safe file component.
    void finish();
    int runs() const { return m_runs; }

    QString FFileName;
    QString FfileTitle;

private:
    QString m_lastOutput;
    int m_runs = 0;
};
// The rule over a list of outputs (the first run, then the retries); returns how many were used.
int resolveNameQueries(const QStringList& outputs, QString& FFileName, QString& FfileTitle);
// The fallback of that rule for one output: FFileName := its last non-warning line and FfileTitle
// from it; false, changing nothing, when it has none.
bool takeNonWarningName(const QString& output, QString& FFileName, QString& FfileTitle);

// The thumbnail the tool wrote for imageName in folder: imageName itself, or imageName + "." + ext
// (the tool appends the picture's own extension, e.g. "{GUID}.jpg.jpg" or "{GUID}.jpg.webp").
// Returns the file's full path, or empty text when there is none.
QString findThumbnailFile(const QDir& folder, const QString& imageName);
// Deletes imageName and every imageName + "." + ext file in folder.
void removeThumbnailFiles(const QDir& folder, const QString& imageName);

} // namespace vantelo
