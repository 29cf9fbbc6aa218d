/*
 * Picks a file name and title out of the name query's text, and finds or deletes the picture files
 * a query left in a folder. NameChoice is fed one output per query through take until that returns
 * false; finish then settles a remaining warning and passes the name through safeFileComponent.
 * resolveNameQueries runs the same sequence over a ready list. The title is cut from the name as
 * printed, before finish changes it.
 */
#include "links/intake.h"

#include <QFileInfo>
#include <QUuid>

#include "platform/process.h"

namespace vantelo {
namespace {

const QString kWarning = QStringLiteral("WARNING");

bool isBlank(const QString& line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

// Cuts at the last dash, so "Clip-One-x7.mp4" gives "Clip-One"; a dash at position 0 gives an
// empty title.
void takeTitle(const QString& FFileName, QString& FfileTitle)
{
    const qsizetype dash = FFileName.lastIndexOf(u'-');
    if (dash >= 0)
        FfileTitle = FFileName.left(dash);
}

// Leftovers of an unfinished transfer are never the picture.
bool isPartialExtension(const QString& ext)
{
    return ext == u"part" || ext == u"ytdl" || ext == u"temp" || ext == u"tmp";
}

// The "ext" of a file named imageName + "." + ext, or empty text when the name has another shape.
QString extensionAfter(const QString& fileName, const QString& imageName)
{
    // The size test keeps the index below in range and demands at least one character after the
    // dot: for "a.jpg", the file "a.jpg.webp" gives "webp", while "a.jpg" and "a.jpg." give
    // nothing.
    if (fileName.size() <= imageName.size() + 1 || !fileName.startsWith(imageName) ||
        fileName[imageName.size()] != u'.')
        return {};
    const QString ext = fileName.mid(imageName.size() + 1);
    return ext.contains(u'.') ? QString() : ext;
}

QStringList filesIn(const QDir& folder)
{
    return folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

QString CreateTempFileName()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void pickFileNameAndTitle(const QString& output, QString& FFileName, QString& FfileTitle)
{
    QStringList lines = splitOutputLines(output);
    for (qsizetype i = lines.size() - 1; i >= 1; --i)
        if (isBlank(lines[i]))
            lines.removeAt(i);
    if (lines.isEmpty())
        return;
    FFileName = lines.size() == 1 ? lines[0] : lines[1];
    takeTitle(FFileName, FfileTitle);
}

bool needsNameRetry(const QString& FFileName)
{
    return FFileName.startsWith(kWarning, Qt::CaseSensitive);
}

QString lastNonWarningLine(const QString& output)
{
    const QStringList lines = splitOutputLines(output);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!isBlank(lines[i]) && !needsNameRetry(lines[i]))
            return lines[i];
    return {};
}

bool NameChoice::take(const QString& output)
{
    ++m_runs;
    m_lastOutput = output;
    pickFileNameAndTitle(output, FFileName, FfileTitle);
    // The run is counted before this test, so with two retries a warning asks again after runs 1
    // and 2 and no more after run 3.
    return needsNameRetry(FFileName) && m_runs <= kMaxNameRetries;
}

void NameChoice::finish()
{
    if (needsNameRetry(FFileName) && !takeNonWarningName(m_lastOutput, FFileName, FfileTitle))
        FFileName.clear();
    if (!FFileName.isEmpty())
        FFileName = safeFileComponent(FFileName);
}

int resolveNameQueries(const QStringList& outputs, QString& FFileName, QString& FfileTitle)
{
    NameChoice choice;
    choice.FFileName = FFileName;
    choice.FfileTitle = FfileTitle;
    for (const QString& output : outputs)
        if (!choice.take(output))
            break;
    // With no outputs the caller's name was never picked here, so finish must not clear or rewrite
    // it.
    if (choice.runs() > 0)
        choice.finish();
    FFileName = choice.FFileName;
    FfileTitle = choice.FfileTitle;
    return choice.runs();
}

bool takeNonWarningName(const QString& output, QString& FFileName, QString& FfileTitle)
{
    const QString line = lastNonWarningLine(output);
    if (line.isEmpty())
        return false;
    FFileName = line;
    takeTitle(FFileName, FfileTitle);
    return true;
}

QString findThumbnailFile(const QDir& folder, const QString& imageName)
{
    if (imageName.isEmpty() || imageName.contains(u'/'))
        return {};
    const QFileInfo exact(folder.filePath(imageName));
    if (exact.isFile() && exact.size() > 0)
        return exact.filePath();
    // The tool appends the picture's own extension; prefer the usual picture types.
    static const QStringList preferred = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    QString best;
    // Listed types rank 0 to 5 and any other type 6, so starting at 7 lets an unlisted type win
    // when it is alone. On equal rank the first file in name order stays.
    qsizetype bestRank = preferred.size() + 1;
    for (const QString& file : filesIn(folder)) {
        const QString ext = extensionAfter(file, imageName);
        if (ext.isEmpty() || isPartialExtension(ext.toLower()))
            continue;
        const QFileInfo info(folder.filePath(file));
        if (!info.isFile() || info.size() == 0)
            continue;
        qsizetype rank = preferred.indexOf(ext.toLower());
        if (rank < 0)
            rank = preferred.size();
        if (rank < bestRank) {
            bestRank = rank;
            best = info.filePath();
        }
    }
    return best;
}

void removeThumbnailFiles(const QDir& folder, const QString& imageName)
{
    // An empty imageName would match hidden files of the form ".ext" and delete them; a "/" could
    // lead out of the folder.
    if (imageName.isEmpty() || imageName.contains(u'/'))
        return;
    QDir dir(folder);
    if (QFileInfo(folder.filePath(imageName)).isFile())
        dir.remove(imageName);
    // Unlike the search, this takes partial extensions too, so "a.jpg.part" goes along with
    // "a.jpg.webp".
    for (const QString& file : filesIn(folder))
        if (!extensionAfter(file, imageName).isEmpty())
            dir.remove(file);
}

} // namespace vantelo
