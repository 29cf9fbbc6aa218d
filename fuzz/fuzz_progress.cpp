// The downloader tool's output as the progress ticks see it: the input is split at NUL bytes
// into the chunks of successive ticks of one download, decoded as the runner decodes them.
#include "downloads/downloadprogress.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace vantelo;

namespace {

bool digitsOnly(const QString& s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)};
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QLocale& locale = kLocales[size % 2];

    TDownloadProgress progress;
    TProgressFields fields;
    bool shown = false;
    for (const QByteArray& chunk : input.split('\0')) {
        const QString text = QString::fromUtf8(chunk);

        // The page text is empty or a whole number.
        const QString page = GetPage(text);
        FUZZ_CHECK(page.isEmpty() || digitsOnly(page));

        // A field keeps its value or takes a part of this text, and what it holds is readable.
        const TProgressFields before = fields;
        GetProgress(fields, text);
        for (const auto& [now, was] :
             {std::pair{fields.strSize, before.strSize}, std::pair{fields.strSpeed, before.strSpeed},
              std::pair{fields.strETA, before.strETA}})
            FUZZ_CHECK(now == was || now.size() <= text.size());
        FUZZ_CHECK(fields.strSize.isEmpty() || toolBytes(fields.strSize).has_value());
        FUZZ_CHECK(fields.strSpeed.isEmpty() || toolBytes(fields.strSpeed).has_value());
        if (text.isEmpty())
            FUZZ_CHECK(fields.strSize == before.strSize && fields.strSpeed == before.strSpeed &&
                       fields.strETA == before.strETA);

        const TRowProgress row = progress.tick(text, locale);
        if (row.p1Value)
            FUZZ_CHECK(*row.p1Value >= 0 && *row.p1Value <= 100);
        // Once the row shows a bar, it keeps showing one.
        FUZZ_CHECK(!shown || row.p1Value.has_value());
        shown = row.p1Value.has_value();
        // Never a unit without a number: each figure is a number followed by its unit; after the
        // download the status line says what the tool does with the file.
        static const QRegularExpression status(
            QStringLiteral("^(Speed: \\d+[.,]\\d\\d [KM]B/s( ETA: \\d+(:\\d\\d){1,2})?|ETA: \\d+(:\\d\\d){1,2}|"
                           "[A-Z][a-z]+( [a-z]+)?…)$"));
        static const QRegularExpression amount(QStringLiteral("^\\d+[.,]\\d\\d [KMG]B( of ~?\\d+[.,]\\d\\d [KMG]B)?$"));
        if (row.textEta)
            FUZZ_CHECK(status.match(*row.textEta).hasMatch());
        if (row.textProgress)
            FUZZ_CHECK(amount.match(*row.textProgress).hasMatch());
    }
    return 0;
}
