/*
 * Sorts a start's words into addresses to add and refusal lines for the user. A vantelo link is
 * first unwrapped into its url values; those values and the plain words then pass the same
 * isWebAddress test, so a link can bring in nothing that a plain word could not. Order is kept
 * within each of the two lists.
 */
#include "links/launchaddresses.h"

#include <QCoreApplication>
#include <QUrl>

#include "links/linkfile.h"

namespace vantelo {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the translation is not
// found.
QString translated(const char* text)
{
    return QCoreApplication::translate("vantelo::LaunchAddresses", text);
}

// Long words are shown cut, so a refusal stays one readable line.
QString shown(const QString& word)
{
    constexpr qsizetype kShownLength = 80;
    QString text = word.size() > kShownLength ? word.left(kShownLength) + QStringLiteral("…") : word;
    // A line break or a text-direction mark in the word would otherwise split or reorder the
    // refusal line.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar(u'?');
    return text;
}

// The size test comes before at(), which needs a valid index. "VANTELO:x" is a link; "vantelo"
// alone and "vantelox:" are treated as plain words.
bool isLink(const QString& word)
{
    return word.startsWith(kLinkScheme, Qt::CaseInsensitive) && word.size() > kLinkScheme.size() &&
           word.at(kLinkScheme.size()) == u':';
}

// The url parameters of a vantelo://add link, decoded, in order; false when the link is not one.
bool linkParameters(const QString& word, QStringList* values)
{
    const QUrl link(word, QUrl::StrictMode);
    if (!link.isValid() || link.host().compare(u"add", Qt::CaseInsensitive) != 0 || !link.userInfo().isEmpty() ||
        link.port() != -1 || (link.path() != u"" && link.path() != u"/"))
        return false;
    // Split while still encoded, so an encoded "&" stays inside its value: "url=a%26b&url=c" gives
    // "a&b" and "c".
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toLatin1());
        // Only url does something; any other parameter is passed over.
        if (key != u"url")
            continue;
        // A url without "=" adds an empty value, which is later refused as not being an http or
        // https address.
        values->append(equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toLatin1()));
    }
    return true;
}

} // namespace

bool isWebAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxAddressLength)
        return false;
    // Tested on the raw text, before QUrl sees it. The replacement character appears when
    // percent-decoding meets bytes that are not valid UTF-8.
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::ReplacementCharacter)
            return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
           text.startsWith(scheme + QStringLiteral("://"), Qt::CaseInsensitive);
}

LaunchAddresses launchAddresses(const QStringList& words)
{
    LaunchAddresses found;
    auto refuse = [&found](const char* text, const QString& what) {
        found.refusals.append(translated(text).arg(shown(what)));
    };
    auto take = [&found, &refuse](const QString& address) {
        if (isWebAddress(address))
            found.addresses.append(address);
        else if (address.size() > kMaxAddressLength)
            refuse(QT_TRANSLATE_NOOP("vantelo::LaunchAddresses", "Not added: the address %1 is too long."), address);
        else
            refuse(QT_TRANSLATE_NOOP("vantelo::LaunchAddresses", "Not added: %1 is not an http or https address."),
                   address);
    };
    for (const QString& word : words) {
        if (!isLink(word)) {
            take(word);
            continue;
        }
        QStringList values;
        // Checked before parsing, so an overlong link never reaches QUrl.
        if (word.size() > kMaxLaunchLinkLength) {
            refuse(QT_TRANSLATE_NOOP("vantelo::LaunchAddresses", "Not added: the link %1 is too long."), word);
            continue;
        }
        if (!linkParameters(word, &values)) {
            refuse(QT_TRANSLATE_NOOP("vantelo::LaunchAddresses", "Not added: %1 is not a link Vantelo opens."), word);
            continue;
        }
        // A well-formed link without url parameters is accepted by linkParameters; without this
        // line the user would hear nothing about it.
        if (values.isEmpty())
            refuse(QT_TRANSLATE_NOOP("vantelo::LaunchAddresses", "Not added: the link %1 names no address."), word);
        for (const QString& value : values)
            take(value);
    }
    return found;
}

} // namespace vantelo
