#include "downloads/progress.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>
#include <QByteArrayView>
#include <cstring>

namespace vantelo {
namespace {

// The tool's progress patterns, quoted exactly as the display reads them. "." is the
// any-character dot (a line break excepted), not a literal decimal point.
constexpr const char* kSpeedPattern = "([0-9]\\d*).([0-9]?[0-9]?)KiB";
constexpr const char* kSpeedRemove = "KiB";
constexpr const char* kEtaPattern = "ETA\\s.*:\\d{1,2}";
constexpr const char* kEtaRemove = "ETA\\s";
constexpr const char* kSizePattern = "([0-9]\\d*).([0-9]?[0-9]?)MiB";
constexpr const char* kSizeRemove = "MiB";
constexpr const char* kPagePattern = "(100|([1-9]?[0-9]?)).([1-9]?[0-9]?)%";
constexpr const char* kPageRemove = ".([1-9]?[0-9]?)%";

class Pattern
{
public:
    explicit Pattern(const char* source)
    {
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        // Every kind of line break ends a line, so "." never runs across one.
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

    // The first (leftmost) non-empty match at or after `from`, as byte offsets into subject.
    // `checked` says the subject is known to be valid UTF-8 (PCRE2 then skips its own check).
    bool find(const QByteArray& subject, size_t from, size_t& begin, size_t& end, bool checked = true) const
    {
        int rc = 0;
        return find(subject, from, begin, end, checked, rc);
    }
    bool find(const QByteArray& subject, size_t from, size_t& begin, size_t& end, bool checked, int& rc) const
    {
        rc = PCRE2_ERROR_NOMATCH;
        if (!m_code)
            return false;
        thread_local MatchData md;
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.constData());
        const auto len = static_cast<PCRE2_SIZE>(subject.size());
        const uint32_t options = PCRE2_NOTEMPTY | (checked ? PCRE2_NO_UTF_CHECK : 0);
        rc = pcre2_match(m_code, s, len, from, options, md.data, nullptr);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(m_code, s, len, from, options | PCRE2_NO_JIT, md.data, nullptr);
        if (rc < 0)
            return false; // no match, or a limit hit: treated as no match
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
        begin = ov[0];
        end = ov[1];
        return end > begin;
    }

private:
    struct MatchData
    {
        pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
        ~MatchData() { pcre2_match_data_free(data); }
    };
    pcre2_code* m_code = nullptr;
};

struct Patterns
{
    Pattern speed{kSpeedPattern}, speedRemove{kSpeedRemove};
    Pattern eta{kEtaPattern}, etaRemove{kEtaRemove};
    Pattern size{kSizePattern}, sizeRemove{kSizeRemove};
    Pattern page{kPagePattern}, pageRemove{kPageRemove};
};

const Patterns& patterns()
{
    static const Patterns p; // compiled once; thread-safe initialisation
    return p;
}

// Replaces each non-overlapping match of `remove` in text, left to right, with empty text.
QByteArray removeAll(const Pattern& remove, const QByteArray& text)
{
    QByteArray out;
    size_t pos = 0, b = 0, e = 0;
    while (pos < static_cast<size_t>(text.size()) && remove.find(text, pos, b, e)) {
        out.append(text.constData() + pos, static_cast<qsizetype>(b - pos));
        pos = e;
    }
    out.append(text.constData() + pos, text.size() - static_cast<qsizetype>(pos));
    return out;
}

// The text being parsed, as UTF-8. Its encoding is checked once, by the first search; the
// later searches (and the removals inside matched parts) skip the check.
struct Subject
{
    QByteArray utf8;
    enum { Unchecked, Valid, Invalid } state = Unchecked;
};

// The first match of `find` with every match of `remove` taken out of it, or nothing.
std::optional<QString> extract(const Pattern& find, const Pattern& remove, Subject& subject)
{
    if (subject.state == Subject::Invalid)
        return std::nullopt;
    size_t b = 0, e = 0;
    int rc = 0;
    const bool found = find.find(subject.utf8, 0, b, e, subject.state == Subject::Valid, rc);
    if (subject.state == Subject::Unchecked)
        subject.state = (rc >= 0 || rc == PCRE2_ERROR_NOMATCH) ? Subject::Valid : Subject::Invalid;
    if (!found)
        return std::nullopt;
    const QByteArray matched = subject.utf8.mid(static_cast<qsizetype>(b), static_cast<qsizetype>(e - b));
    return QString::fromUtf8(removeAll(remove, matched));
}

void getProgressUtf8(TProgressFields& fields, Subject& subject)
{
    const Patterns& p = patterns();
    if (auto v = extract(p.speed, p.speedRemove, subject))
        fields.strSpeed = *v;
    if (auto v = extract(p.eta, p.etaRemove, subject))
        fields.strETA = *v;
    if (auto v = extract(p.size, p.sizeRemove, subject))
        fields.strSize = *v;
}

QString getPageUtf8(Subject& subject)
{
    const Patterns& p = patterns();
    return extract(p.page, p.pageRemove, subject).value_or(QString());
}

} // namespace

void GetProgress(TProgressFields& fields, const QString& txt)
{
    Subject subject{txt.toUtf8()};
    getProgressUtf8(fields, subject);
}

QString GetPage(const QString& txt)
{
    Subject subject{txt.toUtf8()};
    return getPageUtf8(subject);
}

std::optional<double> parseSizeNumber(const QString& size)
{
    qsizetype i = 0;
    const qsizetype n = size.size();
    auto isDigit = [&](qsizetype k) { return k < n && size[k] >= u'0' && size[k] <= u'9'; };
    if (!isDigit(0))
        return std::nullopt;
    double value = 0;
    while (isDigit(i))
        value = value * 10 + (size[i++].unicode() - u'0');
    if (i < n) {
        ++i; // the decimal mark, whatever character the text carries there
        double scale = 0.1;
        while (isDigit(i)) {
            value += (size[i++].unicode() - u'0') * scale;
            scale /= 10;
        }
    }
    return value;
}

TRowProgress displayStep(TProgressFields& fields, QString& strPage, const QString& text, const QLocale& locale)
{
    TRowProgress row;
    if (text.isEmpty())
        return row;
    Subject subject{text.toUtf8()};
    getProgressUtf8(fields, subject);
    strPage = getPageUtf8(subject);

    std::optional<int> page;
    if (!strPage.isEmpty()) {
        bool ok = false;
        const int v = strPage.toInt(&ok);
        if (ok) {
            page = v;
            row.p1Value = v;
        }
    }
    if (!fields.strSize.isEmpty() && page) {
        if (const auto size = parseSizeNumber(fields.strSize)) {
            QLocale fmt = locale;
            fmt.setNumberOptions(fmt.numberOptions() | QLocale::OmitGroupSeparator);
            const double amount = *size * *page / 100.0;
            row.textProgress =
                fmt.toString(amount, 'f', 2) + QStringLiteral(" MB of ") + fields.strSize + QStringLiteral(" MB");
        }
    }
    if (!fields.strETA.isEmpty())
        row.textEta = QStringLiteral("Speed: ") + fields.strSpeed + QStringLiteral(" KB/s ETA: ") + fields.strETA;
    return row;
}

} // namespace vantelo
