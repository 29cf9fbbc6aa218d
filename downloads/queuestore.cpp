#include "downloads/queuestore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <pugixml.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vantelo {

namespace {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Far more than any real list (1,000 rows are about 600 KB); a larger file is not read.
constexpr qint64 kMaxListSize = 64 * 1024 * 1024;
// The pictures the store writes are 76 x 42; a file far off that is not one of them.
constexpr qint64 kMaxPictureFileSize = 1024 * 1024;
constexpr int kMaxPictureSide = 1024;
constexpr int kFrameWidth = 76;
constexpr int kFrameHeight = 42;

// The keys of a row's dictionary, in the order they are written.
constexpr const char* kAddress = "Address";
constexpr const char* kTitle = "Title";
constexpr const char* kFileName = "FileName";
constexpr const char* kTargetPath = "TargetPath";
constexpr const char* kState = "State";
constexpr const char* kPicture = "Picture";

bool isElement(const pugi::xml_node& n, std::string_view name)
{
    return n.type() == pugi::node_element && name == n.name();
}

bool isBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// Text between elements that is more than white space.
bool strayText(const pugi::xml_node& n)
{
    return (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !isBlank(n.value());
}

// The character data of an element that holds nothing else; nullopt when it holds elements.
std::optional<QString> textOf(const pugi::xml_node& n)
{
    QByteArray bytes;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            bytes += c.value();
        else if (c.type() == pugi::node_element)
            return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

// The text made fit for an XML 1.0 file (see QueueStore::save).
QString xmlText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '\r') {
            if (i + 1 < s.size() && s.at(i + 1) == u'\n')
                continue; // CR LF: the line feed follows
            out += u'\n';
        } else if (u < 0x20 && u != '\t' && u != '\n') {
            continue;
        } else if (u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

struct ByteWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

void addString(pugi::xml_node dict, const char* key, const QString& value)
{
    dict.append_child("key").text().set(key);
    pugi::xml_node s = dict.append_child("string");
    const QByteArray utf8 = xmlText(value).toUtf8();
    if (!utf8.isEmpty())
        s.append_child(pugi::node_pcdata).set_value(utf8.constData());
}

QByteArray serialise(const std::vector<KeptEntry>& entries)
{
    pugi::xml_document doc;
    pugi::xml_node array = doc.append_child("array");
    for (const KeptEntry& e : entries) {
        pugi::xml_node dict = array.append_child("dict");
        addString(dict, kAddress, e.address);
        addString(dict, kTitle, e.title);
        addString(dict, kFileName, e.fileName);
        addString(dict, kTargetPath, e.targetPath);
        addString(dict, kState, StateWord(e.state));
        addString(dict, kPicture, QueueStore::isPictureName(e.pictureFile) ? e.pictureFile : QString());
    }
    ByteWriter w;
    w.bytes.reserve(qsizetype(entries.size()) * 400 + 256);
    w.bytes += kHeader;
    // The root object starts at the left margin under <plist>, as in the settings file.
    array.print(w, "\t", pugi::format_indent | pugi::format_no_empty_element_tags, pugi::encoding_utf8, 0);
    w.bytes += kFooter;
    return w.bytes;
}

// One row from its dictionary, or the reason it is not one.
Result<KeptEntry> entryOf(const pugi::xml_node& dict, int row)
{
    const QString where = QStringLiteral("row %1: ").arg(row + 1);
    if (!isElement(dict, "dict"))
        return fail(where + QStringLiteral("<%1> where a dictionary was expected").arg(QString::fromUtf8(dict.name())));
    KeptEntry e;
    bool haveAddress = false;
    bool haveState = false;
    pugi::xml_node key;
    for (pugi::xml_node c = dict.first_child(); c; c = c.next_sibling()) {
        if (strayText(c))
            return fail(where + QStringLiteral("text outside the entries"));
        if (c.type() != pugi::node_element)
            continue;
        if (!key) {
            if (!isElement(c, "key") || !textOf(c))
                return fail(where + QStringLiteral("<%1> where a key was expected").arg(QString::fromUtf8(c.name())));
            key = c;
            continue;
        }
        const QString name = *textOf(key);
        key = pugi::xml_node();
        QString* field = nullptr;
        if (name == QLatin1String(kAddress))
            field = &e.address, haveAddress = true;
        else if (name == QLatin1String(kTitle))
            field = &e.title;
        else if (name == QLatin1String(kFileName))
            field = &e.fileName;
        else if (name == QLatin1String(kTargetPath))
            field = &e.targetPath;
        else if (name == QLatin1String(kPicture))
            field = &e.pictureFile;
        else if (name != QLatin1String(kState))
            continue; // an entry of a later version; ignored
        const std::optional<QString> text = isElement(c, "string") ? textOf(c) : std::nullopt;
        if (!text)
            return fail(where + QStringLiteral("%1 is not a string").arg(name));
        if (field) {
            *field = *text;
        } else {
            const std::optional<EntryState> state = stateFromWord(*text);
            if (!state)
                return fail(where + QStringLiteral("unknown state \"%1\"").arg(text->left(40)));
            e.state = *state;
            haveState = true;
        }
    }
    if (key)
        return fail(where + QStringLiteral("a key without a value"));
    if (!haveAddress)
        return fail(where + QStringLiteral("no Address"));
    if (!haveState)
        return fail(where + QStringLiteral("no State"));
    if (e.state == EntryState::Downloading || e.state == EntryState::Converting)
        e.state = EntryState::Waiting; // the work starts again
    if (!QueueStore::isPictureName(e.pictureFile))
        e.pictureFile.clear();
    return e;
}

Result<std::vector<KeptEntry>> parse(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return fail(QStringLiteral("not UTF-8 text"));
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!r)
        return fail(QStringLiteral("not XML (%1 at byte %2)").arg(QString::fromUtf8(r.description())).arg(r.offset));
    const pugi::xml_node root = doc.document_element();
    if (!isElement(root, "plist"))
        return fail(QStringLiteral("not a property list"));
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
        if ((c.type() == pugi::node_element && c != root) || strayText(c))
            return fail(QStringLiteral("more after the property list"));
    pugi::xml_node array;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (strayText(c))
            return fail(QStringLiteral("text outside the list"));
        if (c.type() != pugi::node_element)
            continue;
        if (array || !isElement(c, "array"))
            return fail(QStringLiteral("the property list does not hold one array"));
        array = c;
    }
    if (!array)
        return fail(QStringLiteral("the property list does not hold one array"));
    std::vector<KeptEntry> entries;
    int row = 0;
    for (pugi::xml_node c = array.first_child(); c; c = c.next_sibling()) {
        if (strayText(c))
            return fail(QStringLiteral("text between the rows"));
        if (c.type() != pugi::node_element)
            continue;
        Result<KeptEntry> e = entryOf(c, row++);
        if (!e)
            return fail(e.error());
        entries.push_back(std::move(e).value());
    }
    return entries;
}

} // namespace

std::optional<EntryState> stateFromWord(const QString& word)
{
    for (EntryState s :
         {EntryState::Waiting, EntryState::Downloading, EntryState::Converting, EntryState::Done, EntryState::Failed})
        if (word == StateWord(s))
            return s;
    return std::nullopt;
}

QueueStore::QueueStore(QString supportPath)
    : m_supportPath(std::move(supportPath)),
      m_filePath(m_supportPath + QStringLiteral("/Queue.plist")),
      m_picturesPath(m_supportPath + QStringLiteral("/Pictures"))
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
    const QByteArray bytes = serialise(entries);
    QSaveFile f(m_filePath);
    if (!f.open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("The download list could not be saved to \"%1\": %2").arg(m_filePath, f.errorString()));
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return fail(QStringLiteral("The download list could not be saved to \"%1\": %2").arg(m_filePath, why));
    }
    if (!f.commit())
        return fail(
            QStringLiteral("The download list could not be saved to \"%1\": %2").arg(m_filePath, f.errorString()));
    return success();
}

Result<QString> QueueStore::storePicture(const QImage& picture) const
{
    if (picture.isNull())
        return fail(QStringLiteral("There is no picture to keep."));
    QDir support(m_supportPath);
    if (!QFileInfo(m_picturesPath).isDir() && !support.mkdir(QStringLiteral("Pictures")))
        return fail(QStringLiteral("The folder \"%1\" could not be created.").arg(m_picturesPath));

    QImage small = picture;
    if (small.width() != kFrameWidth || small.height() != kFrameHeight)
        small = picture.scaled(kFrameWidth, kFrameHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (small.isNull())
        return fail(QStringLiteral("The picture could not be scaled."));

    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
        const QString path = m_picturesPath + '/' + name;
        QFile f(path);
        // A new file only: an existing picture is never written over.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            return fail(QStringLiteral("The picture could not be written to \"%1\": %2").arg(path, f.errorString()));
        }
        QImageWriter writer(&f, "png");
        const bool written = writer.write(small) && f.flush();
        f.close();
        if (!written || f.error() != QFileDevice::NoError) {
            const QString why = writer.error() != QImageWriter::UnknownError ? writer.errorString() : f.errorString();
            f.remove();
            return fail(QStringLiteral("The picture could not be written to \"%1\": %2").arg(path, why));
        }
        return name;
    }
    return fail(QStringLiteral("No free picture name was found in \"%1\".").arg(m_picturesPath));
}

QImage QueueStore::loadPicture(const QString& name) const
{
    if (!isPictureName(name))
        return QImage();
    const QString path = m_picturesPath + '/' + name;
    const QFileInfo info(path);
    // Only the store's own files: no link out of the folder, nothing large.
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxPictureFileSize)
        return QImage();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    QByteArray bytes = f.read(kMaxPictureFileSize + 1);
    if (bytes.size() > kMaxPictureFileSize)
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The store writes PNG only; naming the format spares probing every reader.
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return QImage();
    return reader.read();
}

Status QueueStore::removePicture(const QString& name) const
{
    if (!isPictureName(name))
        return fail(QStringLiteral("\"%1\" is not a picture name.").arg(name.left(200)));
    const QString path = m_picturesPath + '/' + name;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return success();
    if (info.isDir() && !info.isSymLink())
        return fail(QStringLiteral("\"%1\" is a folder.").arg(path));
    // Removes a link itself, never what it points to.
    if (!QFile::remove(path))
        return fail(QStringLiteral("The picture \"%1\" could not be deleted.").arg(path));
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
    int removed = 0;
    for (const QFileInfo& file : QDir(m_picturesPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = file.fileName();
        if (!isPictureName(name) || !name.endsWith(QLatin1String(".png")) || used.contains(name) ||
            setAside.contains(name.toUtf8()))
            continue;
        if (!file.isSymLink() && !file.isFile())
            continue;
        removed += QFile::remove(file.filePath()) ? 1 : 0;
    }
    return removed;
}

bool QueueStore::isPictureName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum && (i == 0 || (u != '.' && u != '-' && u != '_')))
            return false;
    }
    return true;
}

} // namespace vantelo
