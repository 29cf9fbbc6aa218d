/*
 * Keeps track of which download row owns which files on disk, so that rows neither write over nor
 * delete each other's partial files. Each row has a claim with its folder, target and record, and
 * a shared table remembers which row last wrote to each target. A run is checked with mayStart and
 * entered with begin, which does not check again; the target and formats may become known while it
 * runs. When the run ends the row still holds its partial files until release, discard or forget
 * gives them up. Files that were there before a row's first run are noted at its start and kept
 * out of its own files.
 */
#include "downloads/downloadfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "tool/commands.h"

namespace vantelo {

namespace {

// One spelling per path, so that two spellings of one file are one target.
QString pathKey(const QString& path)
{
    // The empty check matters: QDir of an empty path means the current folder, which would turn
    // "no target" into a real place. Otherwise "/a/b/../c" and "/a/c" give the same key.
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The tool's partial pieces of any download, whatever its name.
bool isPartialPiece(const QString& name)
{
    // At least one character must precede the ending, so a file named just ".part" does not match.
    // "clip.mp4.part", "clip.mp4.ytdl" and "clip.mp4.part-Frag12.part" do; "clip.part.mp4" does
    // not.
    static const QRegularExpression piece(QStringLiteral(R"(.\.(part|ytdl)$|.\.part-Frag\d+(\.part)?$)"));
    return piece.match(name).hasMatch();
}

// The subtitles and the cover picture the tool writes beside the target: the row's until its
// download finishes, and removed with its partial files while it is unfinished.
bool isBroughtFileOf(const QString& name, const QString& targetName)
{
    return isSubtitleFileOf(name, targetName) || isCoverFileOf(name, targetName);
}

} // namespace

void DownloadFiles::restore(quint64 id, const QString& target, const DownloadRecord& record, bool holding)
{
    Claim& c = m_claims[id];
    c.folder = target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
    c.folderKey = pathKey(c.folder);
    c.target = target;
    c.targetKey = pathKey(target);
    c.holding = holding;
    c.record = record;
    // Marks the row as having run before, so a later begin in the same place keeps the stored
    // record instead of noting the partial files already there as foreign.
    c.record.begun = true;
    if (holding && !target.isEmpty())
        m_lastWriter.insert(c.targetKey, id);
}

DownloadRecord DownloadFiles::record(quint64 id) const
{
    const auto it = m_claims.find(id);
    return it == m_claims.end() ? DownloadRecord{} : it->second.record;
}

QString DownloadFiles::target(quint64 id) const
{
    const auto it = m_claims.find(id);
    return it == m_claims.end() ? QString() : it->second.target;
}

bool DownloadFiles::holds(quint64 id) const
{
    const auto it = m_claims.find(id);
    return it != m_claims.end() && it->second.holding;
}

bool DownloadFiles::wroteLast(quint64 id, const QString& targetKey) const
{
    // A target without a known writer counts as this row's own, because the fallback value is the
    // id itself. This lets removeCover still work after release has dropped the entry.
    return m_lastWriter.value(targetKey, id) == id;
}

QStringList DownloadFiles::ownFiles(const Claim& c) const
{
    QStringList own;
    if (c.target.isEmpty())
        return own;
    const QFileInfo target(c.target);
    // The folder is read afresh on each call, so the answer follows what is on disk now. Names in
    // foundBefore were there before the row's first run and are left out even if they match.
    for (const QString& name : namesIn(target.absolutePath()))
        if ((isUnfinishedFileOf(name, target.fileName(), c.record.formatIds) ||
             isBroughtFileOf(name, target.fileName())) &&
            !c.record.foundBefore.contains(name))
            own << name;
    return own;
}

bool DownloadFiles::heldByOther(quint64 id, const QString& targetKey) const
{
    for (const auto& [other, c] : m_claims) {
        // A row that neither runs nor holds its target holds nothing.
        if (other == id || (!c.running && !c.holding) || c.targetKey != targetKey)
            continue;
        // A running row blocks the target outright. A stopped one blocks it only while it was the
        // last to write there and some of its files still exist; once they are gone the target is
        // free.
        if (c.running || (wroteLast(other, targetKey) && !ownFiles(c).isEmpty()))
            return true;
    }
    return false;
}

bool DownloadFiles::mayStart(quint64 id, const QString& folder, const QString& target) const
{
    const QString place = pathKey(folder);
    for (const auto& [other, c] : m_claims) {
        // A file the tool has not named yet may be any file of its folder.
        if (other != id && c.running && (c.unnamed || target.isEmpty()) && c.folderKey == place)
            return false;
    }
    return target.isEmpty() || !heldByOther(id, pathKey(target));
}

void DownloadFiles::begin(quint64 id, const QString& folder, const QString& target)
{
    Claim& c = m_claims[id];
    // A row that starts over elsewhere is a first run there.
    const QString folderKey = pathKey(folder);
    // The targets are compared only when both are known, so a resumed run that has not named its
    // file yet is not taken for a move.
    const bool elsewhere =
        c.folderKey != folderKey || (!target.isEmpty() && !c.target.isEmpty() && c.targetKey != pathKey(target));
    if (!c.record.begun || elsewhere) {
        // The old format ids and foundBefore belong to the former place and are dropped. All names
        // now in the folder are noted, because without a target it is not yet known which of them
        // matter.
        c.record = DownloadRecord{};
        c.record.begun = true;
        const QStringList names = namesIn(folder);
        c.noted = QSet<QString>(names.begin(), names.end());
        c.noting = true;
    }
    c.folder = folder;
    c.folderKey = folderKey;
    c.running = true;
    c.holding = true;
    c.unnamed = target.isEmpty();
    // Must come after the notes are taken: setTarget uses them up to fill foundBefore, and it also
    // clears the unnamed mark set just above.
    if (!target.isEmpty())
        setTarget(id, c, target);
}

void DownloadFiles::setTarget(quint64 id, Claim& c, const QString& target)
{
    c.target = target;
    c.targetKey = pathKey(target);
    c.unnamed = false;
    m_lastWriter.insert(c.targetKey, id);
    if (!c.noting)
        return;
    const QString name = QFileInfo(target).fileName();
    c.record.foundBefore.clear();
    // Narrows the folder snapshot to the files that could be mistaken for this target's. If
    // "clip.mp4.part" was there before the first run, it is listed here and discard will leave it
    // alone.
    for (const QString& before : std::as_const(c.noted))
        if (isUnfinishedFileOf(before, name, {}, true) || isBroughtFileOf(before, name))
            c.record.foundBefore << before;
    // A QSet has no fixed order; sorting makes the record the same for the same files.
    c.record.foundBefore.sort();
    c.noting = false;
    c.noted.clear();
}

// Returns false, with the claim unchanged, when another row has the target. An unknown row or a
// name already known gives true without any change.
bool DownloadFiles::learnTarget(quint64 id, const QString& target)
{
    const auto it = m_claims.find(id);
    const QString key = pathKey(target);
    // A claim still marked unnamed goes on even if the key matches, so that setTarget clears the
    // mark and enters the row as last writer.
    if (it == m_claims.end() || (!it->second.unnamed && it->second.targetKey == key))
        return true;
    if (heldByOther(id, key))
        return false;
    setTarget(id, it->second, target);
    return true;
}

// Returns true only if the record grew. With "137" known, the list "137", "", "140" adds just
// "140". The ids matter because ownFiles uses them to recognise partial files.
bool DownloadFiles::learnFormats(quint64 id, const QStringList& ids)
{
    const auto it = m_claims.find(id);
    if (it == m_claims.end())
        return false;
    bool more = false;
    for (const QString& format : ids)
        if (!format.isEmpty() && !it->second.record.formatIds.contains(format)) {
            it->second.record.formatIds << format;
            more = true;
        }
    return more;
}

bool DownloadFiles::hasUnfinishedFiles(quint64 id) const
{
    const auto it = m_claims.find(id);
    return it != m_claims.end() && !ownFiles(it->second).isEmpty();
}

// Ends the run but not the hold: the row keeps its claim on the target while its partial files
// remain, so it can be resumed.
void DownloadFiles::runEnded(quint64 id)
{
    if (const auto it = m_claims.find(id); it != m_claims.end()) {
        it->second.running = false;
        it->second.unnamed = false;
    }
}

void DownloadFiles::release(quint64 id)
{
    const auto it = m_claims.find(id);
    if (it == m_claims.end())
        return;
    Claim& c = it->second;
    c.running = false;
    c.unnamed = false;
    c.holding = false;
    c.noting = false;
    c.noted.clear();
    // Removed only if this row is still the last writer; a row that took the target over keeps its
    // entry.
    if (!c.target.isEmpty() && m_lastWriter.value(c.targetKey) == id)
        m_lastWriter.remove(c.targetKey);
}

void DownloadFiles::discard(quint64 id)
{
    const auto it = m_claims.find(id);
    if (it == m_claims.end())
        return;
    Claim& c = it->second;
    QStringList doomed;
    QString folder;
    c.running = false;
    if (!c.target.isEmpty()) {
        // Files another row went on with are that row's.
        if (wroteLast(id, c.targetKey) && !heldByOther(id, c.targetKey)) {
            doomed = ownFiles(c);
            folder = QFileInfo(c.target).absolutePath();
        }
    } else if (c.noting && !c.folder.isEmpty()) {
        // The tool had not named its file yet: while it ran no other run wrote in its folder, so
        // the partial pieces that came since it started are its own.
        folder = c.folder;
        // Both tests are needed: the name must be new since the start and look like a partial
        // piece, so other files that arrived in the folder meanwhile stay.
        for (const QString& name : namesIn(folder))
            if (!c.noted.contains(name) && isPartialPiece(name))
                doomed << name;
    }
    for (const QString& name : doomed) {
        const QString path = folder + u'/' + name;
        // Symbolic links are left in place, even if their names match.
        if (!QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
    // Comes last because it clears the noted names and the last-writer entry that the choice above
    // depends on.
    release(id);
}

void DownloadFiles::removeCover(quint64 id)
{
    const auto it = m_claims.find(id);
    if (it == m_claims.end() || it->second.target.isEmpty())
        return;
    const Claim& c = it->second;
    // As in discard, nothing is deleted once another row has written to or holds the same target.
    if (!wroteLast(id, c.targetKey) || heldByOther(id, c.targetKey))
        return;
    const QFileInfo target(c.target);
    for (const QString& name : namesIn(target.absolutePath())) {
        const QString path = target.absolutePath() + u'/' + name;
        if (isCoverFileOf(name, target.fileName()) && !c.record.foundBefore.contains(name) &&
            !QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
}

void DownloadFiles::forget(quint64 id)
{
    // Must run before the erase: it needs the claim's target key to take the row out of the
    // last-writer table, which would otherwise keep an id without a claim.
    release(id);
    m_claims.erase(id);
}

// Gives the new path, the old one if the name stays the same, or an empty text if the rename was
// refused or failed.
QString DownloadFiles::rename(quint64 id, const QString& saved, const QString& name)
{
    const QFileInfo from(saved);
    const QString to = from.absolutePath() + u'/' + name;
    const QString fromKey = pathKey(saved);
    const QString toKey = pathKey(to);
    if (toKey == fromKey)
        return saved;
    // The rename itself stands last, so the disk is touched only after the other checks pass. The
    // link check is separate because exists() follows links and reports a dangling one as missing.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink() || heldByOther(id, toKey) || !QFile::rename(saved, to))
        return {};
    // The claim moves only if the renamed file is its target; for another file of the row it stays
    // as it was. The last-writer entry moves along, so the old name becomes free for other rows.
    if (const auto it = m_claims.find(id); it != m_claims.end() && it->second.targetKey == fromKey) {
        if (m_lastWriter.value(fromKey) == id)
            m_lastWriter.remove(fromKey);
        it->second.target = to;
        it->second.targetKey = toKey;
        if (it->second.holding)
            m_lastWriter.insert(toKey, id);
    }
    return to;
}

} // namespace vantelo
