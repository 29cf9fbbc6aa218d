#include "downloads/queuestore.h"

#include "platform/plistdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vantelo {

namespace {

// Far more than any real list (1,000 rows are about 600 KB); a larger file is not read.
constexpr qint64 kMaxListSize = 64 * 1024 * 1024;

// The keys of a row's dictionary, in the order they are written.
const QString kAddress = QStringLiteral("Address");
const QString kTitle = QStringLiteral("Title");
const QString kFileName = QStringLiteral("FileName");
const QString kTargetPath = QStringLiteral("TargetPath");
const QString kState = QStringLiteral("State");
const QString kPicture = QStringLiteral("Picture");
const QString kReason = QStringLiteral("Reason");

// A name the download can save under inside its folder, and nowhere else.
bool isPlainFileName(const QString& name)
{
    return !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// Why a row's file name or target path would reach outside its folder; empty when neither does.
QString misplaced(const KeptEntry& e)
{
    if (!isPlainFileName(e.fileName))
        return QStringLiteral("The kept file name \"%1\" is not a plain file name.").arg(e.fileName.left(300));
    // An empty file name is a row the tool gave no name; its target is the folder itself.
    if (!e.targetPath.isEmpty() && !e.targetPath.endsWith(u'/' + e.fileName))
        return QStringLiteral("The kept target path \"%1\" is not the file name inside a folder.")
            .arg(e.targetPath.left(300));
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
               PlistValue::string(StateWord(e.state)),
               PlistValue::string(PictureStore::isPictureName(e.pictureFile) ? e.pictureFile : QString())};
    if (!e.reason.isEmpty()) {
        d.keys.append(kReason);
        d.items.push_back(PlistValue::string(e.reason));
    }
    return d;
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
    for (qsizetype i = 0; i < dict.keys.size(); ++i) {
        const QString& name = dict.keys.at(i);
        const PlistValue& value = dict.items[size_t(i)];
        QString* field = nullptr;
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
        else if (name != kState)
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
    if (e.state == EntryState::Downloading || e.state == EntryState::Converting)
        e.state = EntryState::Waiting; // the work starts again
    if (!PictureStore::isPictureName(e.pictureFile))
        e.pictureFile.clear();
    if (const QString why = misplaced(e); !why.isEmpty()) {
        // Neither a download nor the clean-up of its partial files may use them.
        e.state = EntryState::Failed;
        e.reason = why;
        e.fileName.clear();
        e.targetPath.clear();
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

Result<std::vector<KeptEntry>> QueueStore::load() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return std::vector<KeptEntry>();

    QString problem;
    QFile f(m_filePath);
    if (!info.isFile()) {
        problem = QStringLiteral("it is not a file");
    } else if (info.size() > kMaxListSize) {
        problem = QStringLiteral("it is too large (%1 bytes)").arg(info.size());
    } else if (!f.open(QIODevice::ReadOnly)) {
        problem = f.errorString();
    } else {
        const QByteArray bytes = f.readAll();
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

    QString message = QStringLiteral("The saved download list \"%1\" could not be read (%2).").arg(m_filePath, problem);
    const Status aside = setAside();
    if (aside)
        message += QStringLiteral(" It was kept as \"%1.bad\"; the list starts empty.").arg(m_filePath);
    else
        message += QStringLiteral(" It could not be set aside (%1) and will be replaced; the list starts empty.")
                       .arg(aside.error());
    return fail(message);
}

Status QueueStore::setAside() const
{
    const QString bad = m_filePath + QStringLiteral(".bad");
    if (QFileInfo(bad).exists() || QFileInfo(bad).isSymLink()) {
        // The earlier one goes to the first free number; nothing is overwritten.
        int n = 1;
        while (n < 100000 && (QFileInfo::exists(bad + '.' + QString::number(n)) ||
                              QFileInfo(bad + '.' + QString::number(n)).isSymLink()))
            ++n;
        if (std::rename(QFile::encodeName(bad).constData(),
                        QFile::encodeName(bad + '.' + QString::number(n)).constData()) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // rename(2) moves files, folders and links alike, without following a link.
    if (std::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(bad).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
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
        return fail(
            QStringLiteral("The download list could not be saved to \"%1\": %2").arg(m_filePath, written.error()));
    return success();
}

int QueueStore::removeUnusedPictures(const std::vector<KeptEntry>& kept) const
{
    QSet<QString> used;
    for (const KeptEntry& e : kept)
        used.insert(e.pictureFile);
    QByteArray setAside;
    const QFileInfo list(m_filePath);
    for (const QFileInfo& bad :
         QDir(m_supportPath).entryInfoList({list.fileName() + QStringLiteral(".bad*")}, QDir::Files)) {
        QFile f(bad.filePath());
        if (f.open(QIODevice::ReadOnly))
            setAside += f.read(kMaxListSize);
    }
    return m_pictures.removeUnused(
        [&](const QString& name) { return used.contains(name) || setAside.contains(name.toUtf8()); });
}

} // namespace vantelo
