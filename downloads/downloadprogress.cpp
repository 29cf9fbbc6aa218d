#include "downloads/downloadprogress.h"

#include "platform/text.h"
#include "tool/commands.h"

#include <algorithm>
#include <cmath>

namespace vantelo {

namespace {

// Longer than any line of the tool; a longer unfinished line is not carried over.
constexpr qsizetype kMaxPending = 4096;

// The tool's post-processors that work on the file once it is downloaded, by the tag that starts
// their lines, with what the row says meanwhile. Any other of them is "Finishing…".
struct Step
{
    const char* tag;
    const char* text;
};
constexpr Step kSteps[] = {
    {"[Merger]", QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Merging…")},
    {"[EmbedSubtitle]", QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Embedding subtitles…")},
    {"[Metadata]", QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Adding metadata…")},
    {"[EmbedThumbnail]", QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Embedding thumbnail…")},
    {"[ExtractAudio]", QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Extracting audio…")},
};
const char* const kFinishing = QT_TRANSLATE_NOOP("vantelo::TDownloadProgress", "Finishing…");
constexpr const char* kOtherSteps[] = {"[Fixup",         "[VideoRemuxer]",   "[VideoConvertor]", "[SubtitlesConvertor]",
                                       "[SponsorBlock]", "[ModifyChapters]", "[SplitChapters]",  "[Exec]",
                                       "[MoveFiles]"};

} // namespace

void TDownloadProgress::startFrom(int bar)
{
    m_shown = std::clamp(bar, 0, 100) / 100.0;
    m_anchorKey = {size_t(-1), false};
}

std::optional<int> TDownloadProgress::bar() const
{
    if (!m_updated)
        return std::nullopt;
    return static_cast<int>(std::floor(m_shown * 100 + 1e-6));
}

void TDownloadProgress::newPart()
{
    m_parts.push_back({});
    m_partCount = std::max(m_partCount, static_cast<int>(m_parts.size()));
    // The size belongs to the part before; speed and time left go on until the new part says.
    m_fields.strSize.clear();
    m_step.clear();
}

std::pair<double, bool> TDownloadProgress::fraction() const
{
    if (m_parts.empty())
        return {0, false};
    const size_t current = m_parts.size() - 1;
    const bool bySize = static_cast<int>(m_parts.size()) == m_partCount &&
                        std::all_of(m_parts.begin(), m_parts.end(), [](const Part& p) { return p.size > 0; });
    if (bySize) {
        double whole = 0, done = 0;
        for (size_t i = 0; i < m_parts.size(); ++i) {
            whole += *m_parts[i].size;
            done += i < current ? *m_parts[i].size : m_parts[i].fraction * *m_parts[i].size;
        }
        return {whole > 0 ? done / whole : 0, true};
    }
    return {(static_cast<double>(current) + m_parts[current].fraction) / m_partCount, false};
}

void TDownloadProgress::update(const TToolUpdate& u)
{
    if (m_parts.empty())
        newPart();
    Part& part = m_parts.back();
    applyUpdate(m_fields, u);
    m_step.clear();
    if (u.sizeBytes) {
        part.size = *u.sizeBytes;
        part.estimated = u.estimated;
    }
    if (u.percent) {
        part.fraction = *u.percent / 100.0;
        part.done = part.size.value_or(0) * part.fraction;
    } else if (u.downloadedBytes) {
        part.done = *u.downloadedBytes;
        if (u.fragment && u.fragments && *u.fragments > 0)
            part.fraction = std::clamp((*u.fragment - 1.0) / *u.fragments, 0.0, 1.0);
        else if (part.size > 0)
            part.fraction = std::clamp(part.done / *part.size, 0.0, 1.0);
    }
    if (u.closing)
        part.fraction = 1, part.done = part.size.value_or(part.done);
    m_updated = true;

    // The amount of every part so far against their known sizes.
    double whole = 0, done = 0;
    bool estimated = false;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const Part& p = m_parts[i];
        if (!(p.size > 0))
            continue;
        whole += *p.size;
        done += i + 1 < m_parts.size() ? *p.size : p.done;
        estimated |= p.estimated;
    }
    if (whole > 0)
        m_amount = amountText(done, whole, estimated, m_locale);
    else if (part.done > 0)
        m_amount = sizeText(part.done, m_locale);

    advance();
}

void TDownloadProgress::advance()
{
    // The bar follows the share done. When a new part or the parts' sizes change the way it is
    // weighed and the share falls below the bar, the bar goes on from where it stands and reaches
    // 100 % with the share.
    const auto [share, bySize] = fraction();
    const std::pair<size_t, bool> key{m_parts.size(), bySize};
    if (key != m_anchorKey) {
        m_anchorKey = key;
        m_anchorShown = m_shown;
        m_anchorFraction = share;
    }
    double shown = share;
    if (m_anchorFraction < m_anchorShown)
        shown = m_anchorShown + (1 - m_anchorShown) * (share - m_anchorFraction) / (1 - m_anchorFraction);
    m_shown = std::max(m_shown, std::clamp(shown, 0.0, 1.0));
}

void TDownloadProgress::readLine(QStringView line)
{
    const QStringView text = line.trimmed();
    if (text.startsWith(u"[download] ")) {
        const QStringView rest = text.mid(11).trimmed();
        if (rest.startsWith(u"Destination:")) {
            newPart();
        } else if (rest.endsWith(u"has already been downloaded")) {
            newPart();
            m_parts.back().fraction = 1;
            m_updated = true;
            advance();
        } else if (rest.startsWith(u"Unable to resume")) {
            // The tool starts the part over from its first byte: the bar may go back.
            m_shown = 0;
            m_anchorKey = {size_t(-1), false};
        } else if (auto u = readUpdate(text)) {
            update(*u);
        }
        return;
    }
    if (text.startsWith(u"[info] ")) {
        // "[info] clip: Downloading 1 format(s): 137+140": the parts, in the order they come.
        const qsizetype at = text.indexOf(u" format(s): ");
        if (at > 0 && text.contains(u": Downloading ")) {
            const QStringView formats = text.mid(at + 12).trimmed();
            if (!formats.isEmpty() && !formats.contains(u' '))
                m_partCount = std::max(static_cast<int>(formats.count(u'+')) + 1, static_cast<int>(m_parts.size()));
        }
        return;
    }
    if (!text.startsWith(u'['))
        return;
    for (const Step& s : kSteps)
        if (text.startsWith(QLatin1String(s.tag))) {
            m_step = tr(s.text);
            return;
        }
    for (const char* tag : kOtherSteps)
        if (text.startsWith(QLatin1String(tag))) {
            m_step = tr(kFinishing);
            return;
        }
}

void TDownloadProgress::readPartTime(const QString& newErrors)
{
    const QString text = m_pendingErrors + newErrors;
    m_pendingErrors.clear();
    // The text after the last line break may be cut: kept for the next tick, and read now only
    // when nothing before it holds a time.
    qsizetype lastBreak = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (isLineBreak(text[i])) {
            lastBreak = i;
            break;
        }
    const QStringView all(text);
    const QStringView tail = all.mid(lastBreak + 1);
    if (tail.size() <= kMaxPending)
        m_pendingErrors = tail.toString();
    std::optional<double> seconds;
    qsizetype end = lastBreak;
    while (end >= 0 && !seconds) {
        qsizetype start = end - 1;
        while (start >= 0 && !isLineBreak(all[start]))
            --start;
        seconds = ffmpegTime(all.mid(start + 1, end - start - 1));
        end = start;
    }
    if (!seconds)
        seconds = ffmpegTime(tail);
    if (!seconds)
        return;
    if (m_parts.empty())
        newPart();
    Part& part = m_parts.back();
    part.fraction = std::max(part.fraction, std::clamp(*seconds / m_partLength, 0.0, 1.0));
    // The amount is the time fetched of the part's length ("0:06 of 0:15").
    m_amount = QCoreApplication::translate("Progress", "%1 of %2")
                   .arg(clockText(static_cast<int>(part.fraction * m_partLength)),
                        clockText(static_cast<int>(std::lround(m_partLength))));
    m_updated = true;
    advance();
}

TRowProgress TDownloadProgress::tick(const QString& newOutput, const QLocale& locale, const QString& newErrors)
{
    m_locale = locale;
    if (m_partLength > 0 && !newErrors.isEmpty())
        readPartTime(newErrors);
    const QString text = m_pending + newOutput;
    m_pending.clear();
    // Of a run of updates only the newest counts; the lines between them are read in order.
    std::vector<QStringView> updates;
    auto readUpdates = [&] {
        for (auto it = updates.rbegin(); it != updates.rend(); ++it)
            if (auto u = readUpdate(*it)) {
                update(*u);
                break;
            }
        updates.clear();
    };
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        const bool end = i == all.size();
        if (!end && !isLineBreak(all[i]))
            continue;
        const QStringView line = all.mid(start, i - start);
        start = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (end) {
            // Perhaps cut: read now when it is a whole update, and again with the rest next time.
            if (line.size() <= kMaxPending)
                m_pending = line.toString();
            updates.push_back(line);
            break;
        }
        const QStringView t = line.trimmed();
        const bool event = !t.startsWith(u"[download] ") || t.mid(11).trimmed().startsWith(u"Destination:") ||
                           t.endsWith(u"has already been downloaded") || t.mid(11).trimmed().startsWith(u"Unable");
        if (!event) {
            updates.push_back(line);
            continue;
        }
        readUpdates();
        readLine(line);
    }
    readUpdates();

    TRowProgress row;
    if (!m_step.isEmpty()) {
        m_shown = 1;
        row.p1Value = 100;
        row.textEta = m_step;
    } else {
        row.p1Value = bar();
        if (const QString status = statusText(m_fields, locale); !status.isEmpty())
            row.textEta = status;
    }
    row.textProgress = m_amount;
    return row;
}

} // namespace vantelo
