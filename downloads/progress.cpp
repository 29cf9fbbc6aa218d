#include "downloads/progress.h"

#include <QCoreApplication>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantelo {
namespace {

// One progress update of the tool, whole: the percentage (or "N/A%") with the total after "of"
// (an estimate starts with "~"), or the amount alone; then the time taken ("in", the closing
// line), the speed ("at", or "Unknown B/s"), the time left ("ETA", or "Unknown"), the time taken
// in brackets, and the fragment ("(frag 3/10)"). The tool pads its numbers with spaces and the
// line with trailing spaces. A number may carry a comma instead of a full stop. The text of a
// tick is standard output followed by standard error, so a warning or an error of the tool may
// follow an update directly.
constexpr const char* kUpdatePattern =
    R"(^\s*\[download\]\s+)"
    R"((?:(?<pct>\d{1,3}(?:[.,]\d+)?|N/A)%)"
    R"((?:\s+of\s+(?:(?<est>~)?\s*(?<size>\d+(?:[.,]\d+)?(?:B|[KMGTPE]iB))|~?\s*N/A))?)"
    R"(|(?<done>\d+(?:[.,]\d+)?(?:B|[KMGTPE]iB))))"
    R"((?:\s+(?<in>in)\s+(?:\d+(?::\d\d)+|Unknown))?)"
    R"((?:\s+at\s+(?:(?<speed>\d+(?:[.,]\d+)?(?:B|[KMGTPE]iB)/s)|Unknown(?:\s+B/s)?|N/A/s))?)"
    R"((?:\s+ETA\s+(?:(?<eta>\d+(?::\d\d){1,2})|Unknown|--:--:--))?)"
    R"((?:\s+\(\s*(?:\d+(?::\d\d)+|Unknown)\))?)"
    R"((?:\s+\(frag\s+(?<frag>\d+)(?:/(?<frags>\d+))?\))?)"
    R"((?:\s*$|(?=(?:WARNING|ERROR):)))";

// An update of the ffmpeg program (it fetches a part of a video for the tool): "frame=  168
// fps=163 q=28.0 size=  256kB time=00:00:06.73 bitrate= 192.6kbits/s speed=6.52x"; only the
// time is read. "time=N/A" is no time.
constexpr const char* kTimePattern = R"((?:^|\s)time=\s*(-?)(\d+):(\d\d):(\d\d(?:\.\d+)?)(?:\s|$))";

// A figure: digits, a decimal mark, a binary unit, "/s" for a speed.
constexpr const char* kFigurePattern = R"(^\s*~?\s*(\d+(?:[.,]\d+)?)(B|[KMGTPE]iB)(?:/s)?\s*$)";

// A progress line is short; longer lines (a title, a message) are not read as one.
constexpr qsizetype kMaxUpdateLength = 400;

class Pattern
{
public:
    explicit Pattern(const char* source)
    {
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        // Every kind of line break ends a line.
        pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
        int err = 0;
        PCRE2_SIZE errOffset = 0;
        m_code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &err, &errOffset, cc);
        pcre2_compile_context_free(cc);
        if (m_code) {
            // Falls back to the interpreter when JIT is not available on this machine.
            (void)pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
        }
    }
    ~Pattern() { pcre2_code_free(m_code); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    int group(const char* name) const
    {
        return m_code ? pcre2_substring_number_from_name(m_code, reinterpret_cast<PCRE2_SPTR>(name)) : -1;
    }

    // Matches the whole of subject; the captured groups by number, empty for a group that took
    // no part. False when there is no match (or a limit was hit).
    template <size_t N>
    bool match(const QByteArray& subject, std::array<QByteArray, N>& groups) const
    {
        if (!m_code)
            return false;
        thread_local MatchData md;
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                   static_cast<PCRE2_SIZE>(subject.size()), 0, 0, md.data, nullptr);
        if (rc < 0)
            return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
        const auto pairs = static_cast<size_t>(pcre2_get_ovector_count(md.data));
        for (size_t i = 0; i < N; ++i) {
            groups[i].clear();
            if (i < pairs && i < static_cast<size_t>(rc) && ov[2 * i] != PCRE2_UNSET)
                groups[i] =
                    subject.mid(static_cast<qsizetype>(ov[2 * i]), static_cast<qsizetype>(ov[2 * i + 1] - ov[2 * i]));
        }
        return true;
    }

private:
    struct MatchData
    {
        pcre2_match_data* data = pcre2_match_data_create(16, nullptr);
        ~MatchData() { pcre2_match_data_free(data); }
    };
    pcre2_code* m_code = nullptr;
};

struct Patterns
{
    Pattern update{kUpdatePattern};
    Pattern figure{kFigurePattern};
    Pattern time{kTimePattern};
    int pct = update.group("pct"), est = update.group("est"), size = update.group("size"), done = update.group("done"),
        in = update.group("in"), speed = update.group("speed"), eta = update.group("eta"), frag = update.group("frag"),
        frags = update.group("frags");
};

const Patterns& patterns()
{
    static const Patterns p; // compiled once; thread-safe initialisation
    return p;
}

constexpr double kKilo = 1024.0;
constexpr double kMega = kKilo * 1024.0;
constexpr double kGiga = kMega * 1024.0;

std::optional<double> number(QByteArray digits)
{
    digits.replace(',', '.');
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double unitFactor(const QByteArray& unit)
{
    if (unit == "B")
        return 1;
    static const char kPrefixes[] = "KMGTPE";
    double f = 1;
    for (const char* p = kPrefixes; *p; ++p) {
        f *= 1024;
        if (unit.startsWith(*p))
            return f;
    }
    return 1;
}

QLocale plain(const QLocale& locale)
{
    QLocale fmt = locale;
    fmt.setNumberOptions(fmt.numberOptions() | QLocale::OmitGroupSeparator);
    return fmt;
}

// The unit that fits a figure of `scale` bytes: its divisor and name.
std::pair<double, const char*> unitFor(double scale)
{
    if (scale >= kGiga)
        return {kGiga, "GB"};
    if (scale >= kMega)
        return {kMega, "MB"};
    return {kKilo, "KB"};
}

} // namespace

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<double> ffmpegTime(QStringView line)
{
    if (line.size() > kMaxUpdateLength)
        return std::nullopt;
    std::array<QByteArray, 5> g;
    if (!patterns().time.match(line.toUtf8(), g))
        return std::nullopt;
    if (!g[1].isEmpty())
        return 0.0;
    const auto h = number(g[2]), m = number(g[3]), sec = number(g[4]);
    if (!h || !m || !sec)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *sec;
}

std::optional<double> toolBytes(QStringView figure)
{
    if (figure.isEmpty() || figure.size() > 64)
        return std::nullopt;
    std::array<QByteArray, 3> g;
    if (!patterns().figure.match(figure.toUtf8(), g))
        return std::nullopt;
    const std::optional<double> v = number(g[1]);
    if (!v || !std::isfinite(*v * unitFactor(g[2])))
        return std::nullopt;
    return *v * unitFactor(g[2]);
}

std::optional<TToolUpdate> readUpdate(QStringView line)
{
    if (line.size() > kMaxUpdateLength || !line.trimmed().startsWith(u"[download]"))
        return std::nullopt;
    const Patterns& p = patterns();
    std::array<QByteArray, 16> g;
    if (!p.update.match(line.toUtf8(), g))
        return std::nullopt;
    auto at = [&](int group) -> const QByteArray& {
        static const QByteArray none;
        return group > 0 && group < static_cast<int>(g.size()) ? g[static_cast<size_t>(group)] : none;
    };
    TToolUpdate u;
    if (!at(p.pct).isEmpty() && at(p.pct) != "N/A")
        if (const auto v = number(at(p.pct)))
            u.percent = std::clamp(*v, 0.0, 100.0);
    if (!at(p.size).isEmpty()) {
        u.sizeBytes = toolBytes(QString::fromLatin1(at(p.size)));
        u.estimated = !at(p.est).isEmpty();
        if (u.sizeBytes)
            u.size = (u.estimated ? QStringLiteral("~") : QString()) + QString::fromLatin1(at(p.size));
    }
    if (!at(p.done).isEmpty())
        u.downloadedBytes = toolBytes(QString::fromLatin1(at(p.done)));
    if (!at(p.speed).isEmpty()) {
        u.speedBytes = toolBytes(QString::fromLatin1(at(p.speed)));
        if (u.speedBytes)
            u.speed = QString::fromLatin1(at(p.speed));
    }
    u.eta = QString::fromLatin1(at(p.eta));
    u.closing = !at(p.in).isEmpty();
    if (!at(p.frag).isEmpty())
        u.fragment = at(p.frag).left(9).toInt();
    if (!at(p.frags).isEmpty())
        u.fragments = at(p.frags).left(9).toInt();
    // A line that says nothing (the time taken alone) is no update.
    if (!u.percent && !u.sizeBytes && !u.downloadedBytes && !u.speedBytes && u.eta.isEmpty() && !u.closing)
        return std::nullopt;
    return u;
}

std::optional<TToolUpdate> newestUpdate(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype begin = end;
        while (begin > 0 && !isLineBreak(text[begin - 1]))
            --begin;
        if (end > begin)
            if (auto u = readUpdate(text.mid(begin, end - begin)))
                return u;
        end = begin - 1;
    }
    return std::nullopt;
}

void applyUpdate(TProgressFields& fields, const TToolUpdate& update)
{
    if (!update.size.isEmpty())
        fields.strSize = update.size;
    if (!update.speed.isEmpty())
        fields.strSpeed = update.speed;
    if (!update.eta.isEmpty())
        fields.strETA = update.eta;
    else if (update.closing)
        fields.strETA = QStringLiteral("00:00");
}

void GetProgress(TProgressFields& fields, const QString& txt)
{
    if (const auto u = newestUpdate(txt))
        applyUpdate(fields, *u);
}

QString GetPage(const QString& txt)
{
    const auto u = newestUpdate(txt);
    if (!u || !u->percent)
        return {};
    return QString::number(static_cast<int>(std::floor(*u->percent)));
}

QString sizeTextIn(double bytes, double scale, const QLocale& locale)
{
    const auto [divisor, unit] = unitFor(scale);
    return plain(locale).toString(bytes / divisor, 'f', 2) + u' ' + QLatin1String(unit);
}

QString sizeText(double bytes, const QLocale& locale)
{
    return sizeTextIn(bytes, bytes, locale);
}

QString speedText(double bytesPerSecond, const QLocale& locale)
{
    const bool mega = bytesPerSecond >= kMega;
    return plain(locale).toString(bytesPerSecond / (mega ? kMega : kKilo), 'f', 2) +
           (mega ? QStringLiteral(" MB/s") : QStringLiteral(" KB/s"));
}

QString amountText(double amountBytes, double sizeBytes, bool estimated, const QLocale& locale)
{
    // "5.55 MB of 12.34 MB", in the user's language.
    return QCoreApplication::translate("Progress", "%1 of %2")
        .arg(sizeTextIn(amountBytes, sizeBytes, locale),
             (estimated ? QStringLiteral("~") : QString()) + sizeText(sizeBytes, locale));
}

QString statusText(const TProgressFields& fields, const QLocale& locale)
{
    QStringList parts;
    if (const auto speed = toolBytes(fields.strSpeed))
        parts << QCoreApplication::translate("Progress", "Speed: %1").arg(speedText(*speed, locale));
    if (!fields.strETA.isEmpty())
        parts << QCoreApplication::translate("Progress", "ETA: %1").arg(fields.strETA);
    return parts.join(u' ');
}

} // namespace vantelo
