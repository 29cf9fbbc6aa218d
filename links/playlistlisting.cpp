/*
 * Runs the downloader tool on a playlist address and hands its entries on in groups while output
 * still arrives. New bytes go through readMore to takeLines, which cuts them into lines and
 * collects entries in m_held, and handOn emits those. Past the question's count the rest waits for
 * answerQuestion. The tool may finish while the question is open, so runEnded stores the outcome
 * and finished() is sent only after the answer.
 */
#include "links/playlistlisting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "downloads/failurereason.h"
#include "links/batchlookup.h"
#include "platform/process.h"
#include "tool/commands.h"
#include "tool/lookuprun.h"

namespace vantelo {

namespace {

const QString kSmuggled = QStringLiteral("#__youtubedl_smuggle=");

// The tool hands some entries on with private data in the address's fragment; the page's own
// address is what the list keeps.
QString plainAddress(QString address)
{
    const qsizetype at = address.indexOf(kSmuggled);
    if (at >= 0)
        address.truncate(at);
    return address;
}

QString jsonText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Some values may be numbers: 12345 becomes "12345". Seventeen significant digits are enough
    // to tell any two doubles apart; other types and missing keys give an empty text.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

} // namespace

std::optional<PlaylistEntry> parseListingLine(const QString& line, bool* single)
{
    if (single)
        *single = false;
    if (!line.startsWith(u'{'))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // The presence of this key alone decides between an entry and a single video; its value is not
    // read.
    if (!o.contains(QStringLiteral("playlist_index"))) {
        if (single)
            *single = true;
        return std::nullopt;
    }
    PlaylistEntry e;
    e.address = plainAddress(jsonText(o, "url"));
    if (e.address.isEmpty())
        e.address = plainAddress(jsonText(o, "webpage_url"));
    e.id = jsonText(o, "id");
    e.title = jsonText(o, "title").simplified();
    // An entry with no full address, such as a bare id, is dropped, and `single` stays false for
    // it.
    if (!e.address.contains(QStringLiteral("://")))
        return std::nullopt;
    return e;
}

PlaylistListing::PlaylistListing(QObject* parent) : QObject(parent) {}

PlaylistListing::~PlaylistListing() = default;

void PlaylistListing::start(const QString& address)
{
    stop();
    m_address = address.trimmed();
    m_consumed = 0;
    m_partial.clear();
    m_held.clear();
    m_running = true;
    m_asking = m_asked = m_single = m_runOver = false;
    m_handedOn = 0;
    m_runOk = true;
    m_runReason.clear();
    m_run = std::make_unique<LookupRun>(m_worker);
    connect(m_run.get(), &LookupRun::tick, this, [this] { readMore(false); });
    connect(m_run.get(), &LookupRun::finished, this, &PlaylistListing::runEnded);
    RunLimits limits;
    limits.deadline = m_deadline;
    limits.outputCap = 64 * 1024 * 1024;
    m_run->start({kToolName, m_toolFolder, playlistListingArguments(m_address, m_toolOptions), limits},
                 std::chrono::milliseconds(100));
}

// Drops the run without emitting finished(). Disconnecting first keeps signals of the dying run
// from reaching this object.
void PlaylistListing::stop()
{
    if (m_run) {
        disconnect(m_run.get(), nullptr, this, nullptr);
        m_run.reset();
    }
    m_held.clear();
    m_running = false;
    m_asking = false;
}

void PlaylistListing::readMore(bool all)
{
    if (!m_run)
        return;
    // m_consumed is the offset of the first unread byte, so each byte is taken once, whether from
    // the running tool or from its final result.
    const QByteArray bytes = all ? m_run->result().out.mid(m_consumed) : m_run->collectedOut(m_consumed);
    m_consumed += bytes.size();
    takeLines(bytes, all);
    handOn();
}

void PlaylistListing::takeLines(const QByteArray& bytes, bool final)
{
    m_partial += bytes;
    qsizetype start = 0;
    for (;;) {
        qsizetype nl = m_partial.indexOf('\n', start);
        if (nl < 0)
            break;
        bool single = false;
        // Bytes are decoded only as a whole line: a UTF-8 character split between two reads is
        // complete again by then.
        if (auto e = parseListingLine(decodeUtf8Lenient(m_partial.mid(start, nl - start)).trimmed(), &single))
            m_held.push_back(std::move(*e));
        else if (single && m_handedOn == 0 && m_held.empty())
            m_single = true;
        start = nl + 1;
    }
    m_partial.remove(0, start);
    // The last line may come without a line break; only at the end of the run is it known to be
    // complete.
    if (final && !m_partial.isEmpty()) {
        bool single = false;
        if (auto e = parseListingLine(decodeUtf8Lenient(m_partial).trimmed(), &single))
            m_held.push_back(std::move(*e));
        else if (single && m_handedOn == 0 && m_held.empty())
            m_single = true;
        m_partial.clear();
    }
}

void PlaylistListing::handOn()
{
    if (m_asking || m_held.empty())
        return;
    std::vector<PlaylistEntry> out;
    // With the question at 500, 480 handed on and 50 held, 20 go out, 30 wait and manyEntries(500)
    // follows. A list of exactly 500 never asks.
    if (!m_asked && m_handedOn + static_cast<int>(m_held.size()) > m_questionAt) {
        const auto cut = m_held.begin() + (m_questionAt - m_handedOn);
        out.assign(std::make_move_iterator(m_held.begin()), std::make_move_iterator(cut));
        m_held.erase(m_held.begin(), cut);
        m_handedOn += static_cast<int>(out.size());
        if (!out.empty())
            emit entries(out);
        // Set before the signal, so a receiver can answer from inside it. m_asked stays set, which
        // limits the question to one per listing.
        m_asking = m_asked = true;
        emit manyEntries(m_handedOn);
        return;
    }
    out.swap(m_held);
    m_handedOn += static_cast<int>(out.size());
    emit entries(out);
}

void PlaylistListing::answerQuestion(bool more)
{
    if (!m_asking)
        return;
    m_asking = false;
    if (!more) {
        const int listed = m_handedOn;
        stop();
        m_handedOn = listed;
        emit finished(true, QString());
        return;
    }
    // The waiting entries go out first, so that finished() comes after the last of them.
    handOn();
    if (m_runOver)
        end(m_runOk, m_runReason);
}

void PlaylistListing::runEnded()
{
    // Copied now, because m_run is given up below while the output is still needed for the reason.
    const RunOutput output = m_run->result();
    readMore(true);
    // The run is inside its own signal: it goes once the signal has returned.
    m_run.release()->deleteLater();
    m_runOver = true;
    if (m_single && m_handedOn == 0 && m_held.empty() && !m_asking) {
        m_running = false;
        emit singleVideo(m_address);
        return;
    }
    const bool listedSome = m_handedOn > 0 || !m_held.empty();
    // Exit status 1 with 40 entries listed is a success, with none a failure. A run that did not
    // complete fails either way.
    m_runOk = output.completed() && (output.exitStatus == 0 || listedSome);
    if (!m_runOk) {
        const QString said = decodeUtf8Lenient(output.err);
        const QStringList errors = toolErrorLines(said);
        const QString crash = toolCrashLine(said);
        // The tool's last error line is preferred, then its crash line, then a general text chosen
        // by how the run ended.
        m_runReason = !errors.isEmpty()                  ? errors.last()
                      : !crash.isEmpty()                 ? crash
                      : output.completed()               ? tr("The downloader tool could not list this address.")
                      : output.end == RunEnd::NotStarted ? output.startError
                                                         : tr("The listing took too long.");
    }
    if (!m_asking)
        end(m_runOk, m_runReason);
}

void PlaylistListing::end(bool ok, const QString& reason)
{
    // Cleared before the signal, so its receiver already sees isRunning() as false.
    m_running = false;
    emit finished(ok, reason);
}

} // namespace vantelo
