#include "downloads/queuestore.h"

#include "downloads/failurereason.h"
#include "platform/plistdocument.h"
#include "platform/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace vantelo {

namespace {

// Far more than any real list (1,000 rows are about 600 KB); a larger file is not read.
constexpr qint64 kMaxListSize = 64 * 1024 * 1024;
// How much of a kept name or path a message quotes.
constexpr qsizetype kMaxQuotedLength = 300;

// How many set-aside lists are kept: "Queue.plist.bad" and the newest numbered ones.
constexpr int kSetAsideKept = 3;
// The picture names noted beside a set-aside list; far more than a real list holds.
const QString kNoteSuffix = QStringLiteral(".pictures");
constexpr qsizetype kMaxNotedNames = 20000;
constexpr qint64 kMaxNoteSize = kMaxNotedNames * 130;

QString namesNote(const QString& setAside)
{
    return setAside + kNoteSuffix;
}

// rename(2) moves files, folders and links alike, without following a link.
bool moveEntry(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Removes a file, a link (not what it points to) or a folder with what it holds.
void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

bool isPictureNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// Every picture name ending in ".png" that stands anywhere in the bytes of an unreadable list.
QStringList pictureNamesIn(const QByteArray& bytes)
{
    QSet<QString> names;
    const QByteArray png = ".png";
    for (qsizetype at = bytes.indexOf(png); at >= 0 && names.size() < kMaxNotedNames; at = bytes.indexOf(png, at + 1)) {
        const qsizetype end = at + png.size();
        qsizetype begin = at;
        while (begin > 0 && end - begin < 128 && isPictureNameByte(bytes.at(begin - 1)))
            --begin;
        for (; begin < at; ++begin) {
            const QString name = QString::fromLatin1(bytes.mid(begin, end - begin));
            if (PictureStore::isPictureName(name)) {
                names.insert(name);
                break;
            }
        }
    }
    QStringList out(names.begin(), names.end());
    out.sort();
    return out;
}

// The keys of a row's dictionary, in the order they are written.
const QString kAddress = QStringLiteral("Address");
const QString kTitle = QStringLiteral("Title");
const QString kFileName = QStringLiteral("FileName");
const QString kTargetPath = QStringLiteral("TargetPath");
const QString kState = QStringLiteral("State");
const QString kPicture = QStringLiteral("Picture");
const QString kReason = QStringLiteral("Reason");
const QString kLookupOutput = QStringLiteral("LookupOutput");
const QString kToolOutput = QStringLiteral("ToolOutput");
const QString kFormats = QStringLiteral("Formats");
const QString kFoundBefore = QStringLiteral("FoundBefore");
const QString kProgress = QStringLiteral("Progress");
const QString kAmount = QStringLiteral("Amount");
const QString kPartStart = QStringLiteral("PartStart");
const QString kPartEnd = QStringLiteral("PartEnd");
const QString kLength = QStringLiteral("Length");

PlistValue integerValue(int number)
{
    PlistValue value;
    value.type = PlistValue::Type::Integer;
    value.text = QString::number(number);
    return value;
}

// A whole number of seconds kept as an integer; none for anything else.
std::optional<int> keptSeconds(const PlistValue& value)
{
    bool ok = false;
    const qlonglong v = value.text.trimmed().toLongLong(&ok);
    if (value.type != PlistValue::Type::Integer || !ok || v < 0 || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// A row that comes back paused continues where its bar stood.
bool keepsItsBar(EntryState state)
{
    return state == EntryState::Paused || state == EntryState::Downloading;
}

// The tool's output as a row keeps it, however much an earlier version or another writer left in
// the list: only its end is worked through, so a huge text costs no more than a small one.
QString boundedOutput(const QString& text)
{
    return keptToolOutput(text.size() > 2 * kToolOutputLimit ? text.right(2 * kToolOutputLimit) : text);
}

// A name the download can save under inside its folder, and nowhere else.
bool isPlainFileName(const QString& name)
{
    return !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// Why a row's file name or target path would reach outside its folder; empty when neither does.
QString misplaced(const KeptEntry& e)
{
    if (!isPlainFileName(e.fileName))
        return QueueStore::tr("The kept file name \"%1\" is not a plain file name.")
            .arg(boundedText(e.fileName, kMaxQuotedLength));
    // An empty file name is a row the tool gave no name; its target is the folder itself.
    if (!e.targetPath.isEmpty() && !e.targetPath.endsWith(u'/' + e.fileName))
        return QueueStore::tr("The kept target path \"%1\" is not the file name inside a folder.")
            .arg(boundedText(e.targetPath, kMaxQuotedLength));
    return {};
}

PlistValue dictOf(const KeptEntry& e)
{
    PlistValue d = PlistValue::dict();
    d.keys = {kAddress, kTitle, kFileName, kTargetPath, kState, kPicture};
    d.items = {PlistValue::string(e.address),
               PlistValue::string(e.title),
               PlistValue::string(e.fileName),
               PlistValue::string(e.targetPath),
               PlistValue::string(stateWord(e.state)),
               PlistValue::string(PictureStore::isPictureName(e.pictureFile) ? e.pictureFile : QString())};
    if (!e.reason.isEmpty()) {
        d.keys.append(kReason);
        d.items.push_back(PlistValue::string(e.reason));
    }
    // What an unfinished download wrote, for its resumed run and its clean-up.
    if (e.files.begun && e.state != EntryState::Done && e.state != EntryState::Failed) {
        PlistValue before = PlistValue::array();
        for (const QString& name : e.files.foundBefore)
            before.items.push_back(PlistValue::string(name));
        d.keys << kFormats << kFoundBefore;
        d.items.push_back(PlistValue::string(e.files.formatIds.join(u'+')));
        d.items.push_back(std::move(before));
    }
    if (keepsItsBar(e.state)) {
        PlistValue progress;
        progress.type = PlistValue::Type::Integer;
        progress.text = QString::number(std::clamp(e.progress, 0, 100));
        d.keys.append(kProgress);
        d.items.push_back(progress);
        if (!e.amount.isEmpty()) {
            d.keys.append(kAmount);
            d.items.push_back(PlistValue::string(e.amount));
        }
    }
    if (e.part.isSet()) {
        d.keys << kPartStart << kPartEnd;
        d.items.push_back(integerValue(e.part.start));
        d.items.push_back(integerValue(e.part.end));
    }
    if (e.length >= 0) {
        d.keys << kLength;
        d.items.push_back(integerValue(e.length));
    }
    // The tool's output is kept for failed rows only, where it tells why.
    if (e.state == EntryState::Failed) {
        for (auto [key, text] : {std::pair{&kLookupOutput, &e.lookupOutput}, std::pair{&kToolOutput, &e.toolOutput}})
            if (!text->isEmpty()) {
                d.keys.append(*key);
                d.items.push_back(PlistValue::string(*text));
            }
    }
    return d;
}

// A part of what a row's downloads wrote; a value of another shape is passed over.
void readRecord(DownloadRecord& files, const QString& name, const PlistValue& value)
{
    if (name == kFormats && value.type == PlistValue::Type::String) {
        files.formatIds = value.text.split(u'+', Qt::SkipEmptyParts);
    } else if (name == kFoundBefore && value.type == PlistValue::Type::Array) {
        files.foundBefore.clear();
        for (const PlistValue& item : value.items)
            if (item.type == PlistValue::Type::String && isPlainFileName(item.text) && !item.text.isEmpty())
                files.foundBefore << item.text;
        files.begun = true;
    }
}

// One row from its dictionary, or the reason it is not one.
Result<KeptEntry> entryOf(const PlistValue& dict, int row)
{
    const QString where = QStringLiteral("row %1: ").arg(row + 1);
    if (dict.type != PlistValue::Type::Dict)
        return fail(where + QStringLiteral("a dictionary was expected"));
    KeptEntry e;
    bool haveAddress = false;
    bool haveState = false;
    std::optional<int> partStart, partEnd;
    for (qsizetype i = 0; i < dict.keys.size(); ++i) {
        const QString& name = dict.keys.at(i);
        const PlistValue& value = dict.items[size_t(i)];
        QString* field = nullptr;
        if (name == kFormats || name == kFoundBefore) {
            readRecord(e.files, name, value);
            continue;
        }
        if (name == kAddress)
            field = &e.address, haveAddress = true;
        else if (name == kTitle)
            field = &e.title;
        else if (name == kFileName)
            field = &e.fileName;
        else if (name == kTargetPath)
            field = &e.targetPath;
        else if (name == kPicture)
            field = &e.pictureFile;
        else if (name == kReason)
            field = &e.reason;
        else if (name == kLookupOutput)
            field = &e.lookupOutput;
        else if (name == kToolOutput)
            field = &e.toolOutput;
        else if (name == kAmount)
            field = &e.amount;
        else if (name == kPartStart || name == kPartEnd) {
            (name == kPartStart ? partStart : partEnd) = keptSeconds(value);
            continue;
        } else if (name == kLength) {
            e.length = keptSeconds(value).value_or(-1);
            continue;
        } else if (name == kProgress) {
            // A number; anything else (or a value out of range) is no bar to keep.
            bool ok = false;
            const double v = value.text.trimmed().toDouble(&ok);
            if ((value.type == PlistValue::Type::Integer || value.type == PlistValue::Type::Real) && ok &&
                std::isfinite(v))
                e.progress = static_cast<int>(std::clamp(v, 0.0, 100.0));
            continue;
        } else if (name != kState)
            continue; // an entry of a later version; ignored
        if (value.type != PlistValue::Type::String)
            return fail(where + QStringLiteral("%1 is not a string").arg(name));
        if (field) {
            *field = value.text;
        } else {
            const std::optional<EntryState> state = stateFromWord(value.text);
            if (!state)
                return fail(where + QStringLiteral("unknown state \"%1\"").arg(value.text.left(40)));
            e.state = *state;
            haveState = true;
        }
    }
    if (!haveAddress)
        return fail(where + QStringLiteral("no Address"));
    if (!haveState)
        return fail(where + QStringLiteral("no State"));
    if (partStart && partEnd && VideoPart{*partStart, *partEnd}.isSet())
        e.part = {*partStart, *partEnd};
    // Kept as new rows keep them, so that a huge text is neither held nor written again on every save.
    e.lookupOutput = boundedOutput(e.lookupOutput);
    e.toolOutput = boundedOutput(e.toolOutput);
    if (e.reason.size() > kToolOutputLimit)
        e.reason.truncate(e.reason.at(kToolOutputLimit - 1).isHighSurrogate() ? kToolOutputLimit - 1
                                                                              : kToolOutputLimit);
    if (e.state == EntryState::Downloading)
        e.state = EntryState::Paused; // its partial files are continued on "Download"
    else if (e.state == EntryState::Converting)
        e.state = EntryState::Waiting; // the work starts again
    if (e.state != EntryState::Paused) {
        // Only a paused row goes on where it stood; other rows start again or are finished.
        e.progress = 0;
        e.amount.clear();
    }
    if (!PictureStore::isPictureName(e.pictureFile))
        e.pictureFile.clear();
    if (const QString why = misplaced(e); !why.isEmpty()) {
        // Neither a download nor the clean-up of its partial files may use them.
        e.state = EntryState::Failed;
        e.reason = why;
        e.fileName.clear();
        e.targetPath.clear();
        e.files = {};
    }
    return e;
}

Result<std::vector<KeptEntry>> parse(const QByteArray& bytes)
{
    const Result<PlistValue> root = parsePlist(bytes);
    if (!root)
        return fail(root.error());
    if (root->type != PlistValue::Type::Array)
        return fail(QStringLiteral("the property list does not hold one array"));
    std::vector<KeptEntry> entries;
    entries.reserve(root->items.size());
    for (size_t i = 0; i < root->items.size(); ++i) {
        Result<KeptEntry> e = entryOf(root->items[i], int(i));
        if (!e)
            return fail(e.error());
        entries.push_back(std::move(e).value());
    }
    return entries;
}

} // namespace

QueueStore::QueueStore(QString supportPath)
    : m_supportPath(std::move(supportPath)),
      m_filePath(m_supportPath + QStringLiteral("/Queue.plist")),
      m_picturesPath(m_supportPath + QStringLiteral("/Pictures")),
      m_pictures(m_picturesPath)
{}

void QueueStore::removeStrayWrites() const
{
    // A write goes to the list's name and six letters or digits, renamed over the list when done.
    const QString list = QFileInfo(m_filePath).fileName();
    for (const QFileInfo& file :
         QDir(m_supportPath)
             .entryInfoList({list + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString tail = file.fileName().mid(list.size() + 1);
        const bool temporary = std::all_of(tail.begin(), tail.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
        if (temporary && file.fileName().startsWith(list + u'.') && (file.isFile() || file.isSymLink()))
            QFile::remove(file.filePath());
    }
}

Result<std::vector<KeptEntry>> QueueStore::load() const
{
    removeStrayWrites();
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return std::vector<KeptEntry>();

    QString problem;
    QByteArray bytes;
    QFile f(m_filePath);
    if (!info.isFile()) {
        problem = QStringLiteral("it is not a file");
    } else if (info.size() > kMaxListSize) {
        problem = QStringLiteral("it is too large (%1 bytes)").arg(info.size());
    } else if (!f.open(QIODevice::ReadOnly)) {
        problem = f.errorString();
    } else {
        bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            problem = f.errorString();
        } else {
            Result<std::vector<KeptEntry>> entries = parse(bytes);
            if (entries)
                return entries;
            problem = entries.error();
        }
    }
    f.close();

    QString message = tr("The saved download list \"%1\" could not be read (%2).").arg(m_filePath, problem);
    const Status aside = setAside(bytes);
    if (aside)
        message += tr(" It was kept as \"%1.bad\"; the list starts empty.").arg(m_filePath);
    else
        message +=
            tr(" It could not be set aside (%1) and will be replaced; the list starts empty.").arg(aside.error());
    return fail(message);
}

std::vector<QueueStore::SetAside> QueueStore::numberedSetAside() const
{
    // "Queue.plist.bad.<n>"; the higher the number, the newer the list.
    const QString prefix = QFileInfo(m_filePath).fileName() + QStringLiteral(".bad.");
    std::vector<SetAside> out;
    for (const QString& name :
         QDir(m_supportPath)
             .entryList({prefix + '*'}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int n = name.mid(prefix.size()).toInt(&number);
        if (number && n > 0 && name.mid(prefix.size()) == QString::number(n))
            out.push_back({n, m_supportPath + '/' + name});
    }
    std::sort(out.begin(), out.end(), [](const SetAside& a, const SetAside& b) { return a.number < b.number; });
    return out;
}

Status QueueStore::setAside(const QByteArray& bytes) const
{
    const QString bad = m_filePath + QStringLiteral(".bad");
    if (QFileInfo(bad).exists() || QFileInfo(bad).isSymLink()) {
        // The earlier one goes to the next number; nothing is overwritten.
        std::vector<SetAside> older = numberedSetAside();
        const QString next = bad + '.' + QString::number(older.empty() ? 1 : older.back().number + 1);
        if (!moveEntry(bad, next))
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        (void)moveEntry(namesNote(bad), namesNote(next));
        older.push_back({0, next});
        // Only the newest few are kept.
        while (older.size() > size_t(kSetAsideKept - 1)) {
            removeEntry(older.front().path);
            removeEntry(namesNote(older.front().path));
            older.erase(older.begin());
        }
    }
    if (!moveEntry(m_filePath, bad))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The pictures it names are noted beside it, so that later starts keep them without reading it.
    const QStringList names = pictureNamesIn(bytes);
    removeEntry(namesNote(bad));
    if (!names.isEmpty())
        (void)writeFileAtomically(namesNote(bad), names.join(u'\n').toUtf8());
    return success();
}

Status QueueStore::save(const std::vector<KeptEntry>& entries) const
{
    PlistValue list = PlistValue::array();
    list.items.reserve(entries.size());
    for (const KeptEntry& e : entries)
        list.items.push_back(dictOf(e));
    const Result<QByteArray> bytes = serialisePlist(list, PlistText::Repair);
    const Status written = bytes ? writeFileAtomically(m_filePath, *bytes) : Status(fail(bytes.error()));
    if (!written)
        return fail(tr("The download list could not be saved to \"%1\": %2").arg(m_filePath, written.error()));
    return success();
}

int QueueStore::removeUnusedPictures(const std::vector<KeptEntry>& kept) const
{
    QSet<QString> used;
    for (const KeptEntry& e : kept)
        used.insert(e.pictureFile);
    // The notes of the set-aside lists, never the lists themselves.
    const QString list = QFileInfo(m_filePath).fileName();
    for (const QString& note :
         QDir(m_supportPath)
             .entryList({list + QStringLiteral(".bad*") + kNoteSuffix}, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(m_supportPath + '/' + note);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& name : f.read(kMaxNoteSize).split('\n'))
                used.insert(QString::fromUtf8(name));
    }
    return m_pictures.removeUnused([&](const QString& name) { return used.contains(name); });
}

} // namespace vantelo
