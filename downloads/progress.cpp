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

class Pattern {
public:
    explicit Pattern(const char* source) {
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        // Every kind of line break ends a line, so "." never runs across one.
        pcre2_set_newline(cc, PCRE2_NEWLINE_ANY);
        int err = 0;
        PCRE2_SIZE errOffset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF,
                              &err, &errOffset, cc);
        pcre2_compile_context_free(cc);
        if (code_) {
            // Falls back to the interpreter when JIT is not available on this machine.
            jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
        }
    }
    ~Pattern() { pcre2_code_free(code_); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The first (leftmost) non-empty match at or after `from`, as byte offsets into subject.
    bool find(const QByteArray& subject, size_t from, size_t& begin, size_t& end) const {
        if (!code_)
            return false;
        thread_local MatchData md;
        const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.constData());
        const auto len = static_cast<PCRE2_SIZE>(subject.size());
        int rc = pcre2_match(code_, s, len, from, PCRE2_NOTEMPTY, md.data, nullptr);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(code_, s, len, from, PCRE2_NOTEMPTY | PCRE2_NO_JIT, md.data, nullptr);
        if (rc < 0)
            return false;  // no match, or a limit hit: treated as no match
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
        begin = ov[0];
        end = ov[1];
        return end > begin;
    }

    bool usesJit() const { return jit_; }

private:
    struct MatchData {
        pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
        ~MatchData() { pcre2_match_data_free(data); }
    };
    pcre2_code* code_ = nullptr;
    bool jit_ = false;
};

struct Patterns {
    Pattern speed{kSpeedPattern}, speedRemove{kSpeedRemove};
    Pattern eta{kEtaPattern}, etaRemove{kEtaRemove};
    Pattern size{kSizePattern}, sizeRemove{kSizeRemove};
    Pattern page{kPagePattern}, pageRemove{kPageRemove};
};

const Patterns& patterns() {
    static const Patterns p;  // compiled once; thread-safe initialisation
    return p;
}

// Replaces each non-overlapping match of `remove` in text, left to right, with empty text.
QByteArray removeAll(const Pattern& remove, const QByteArray& text) {
    QByteArray out;
    size_t pos = 0, b = 0, e = 0;
    while (pos < static_cast<size_t>(text.size()) && remove.find(text, pos, b, e)) {
        out.append(text.constData() + pos, static_cast<qsizetype>(b - pos));
        pos = e;
    }
    out.append(text.constData() + pos, text.size() - static_cast<qsizetype>(pos));
    return out;
}

// The first match of `find` with every match of `remove` taken out of it, or nothing.
std::optional<QString> extract(const Pattern& find, const Pattern& remove, const QByteArray& subject) {
    size_t b = 0, e = 0;
    if (!find.find(subject, 0, b, e))
        return std::nullopt;
    const QByteArray matched = subject.mid(static_cast<qsizetype>(b), static_cast<qsizetype>(e - b));
    return QString::fromUtf8(removeAll(remove, matched));
}

void getProgressUtf8(TProgressFields& fields, const QByteArray& utf8) {
    const Patterns& p = patterns();
    if (auto v = extract(p.speed, p.speedRemove, utf8))
        fields.strSpeed = *v;
    if (auto v = extract(p.eta, p.etaRemove, utf8))
        fields.strETA = *v;
    if (auto v = extract(p.size, p.sizeRemove, utf8))
        fields.strSize = *v;
}

QString getPageUtf8(const QByteArray& utf8) {
    const Patterns& p = patterns();
    return extract(p.page, p.pageRemove, utf8).value_or(QString());
}

}  // namespace

void GetProgress(TProgressFields& fields, const QString& txt) {
    getProgressUtf8(fields, txt.toUtf8());
}

QString GetPage(const QString& txt) {
    return getPageUtf8(txt.toUtf8());
}

std::optional<double> ParseSizeNumber(const QString& size) {
    qsizetype i = 0;
    const qsizetype n = size.size();
    auto isDigit = [&](qsizetype k) { return k < n && size[k] >= u'0' && size[k] <= u'9'; };
    if (!isDigit(0))
        return std::nullopt;
    double value = 0;
    while (isDigit(i))
        value = value * 10 + (size[i++].unicode() - u'0');
    if (i < n) {
        ++i;  // the decimal mark, whatever character the text carries there
        double scale = 0.1;
        while (isDigit(i)) {
            value += (size[i++].unicode() - u'0') * scale;
            scale /= 10;
        }
    }
    return value;
}

TRowProgress DisplayStep(TProgressFields& fields, QString& strPage, const QString& text,
                         const QLocale& locale) {
    TRowProgress row;
    if (text.isEmpty())
        return row;
    const QByteArray utf8 = text.toUtf8();
    getProgressUtf8(fields, utf8);
    strPage = getPageUtf8(utf8);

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
        if (const auto size = ParseSizeNumber(fields.strSize)) {
            QLocale fmt = locale;
            fmt.setNumberOptions(fmt.numberOptions() | QLocale::OmitGroupSeparator);
            const double amount = *size * *page / 100.0;
            row.textProgress = fmt.toString(amount, 'f', 2) + QStringLiteral(" MB of ") + fields.strSize +
                               QStringLiteral(" MB");
        }
    }
    if (!fields.strETA.isEmpty())
        row.textEta = QStringLiteral("Speed: ") + fields.strSpeed + QStringLiteral(" KB/s ETA: ") + fields.strETA;
    return row;
}

}  // namespace vantelo
