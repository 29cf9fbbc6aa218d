/*
 * Turns clipboard changes into one addressCopied per distinct address: setWatching makes or cuts
 * the connection to dataChanged, and changed drops contents by owner, size and form before it
 * emits.
 */
#include "links/clipboardwatcher.h"

#include <QClipboard>
#include <QMimeData>

#include "links/launchaddresses.h"

namespace vantelo {

ClipboardWatcher::ClipboardWatcher(QClipboard* clipboard, QObject* parent) : QObject(parent), m_clipboard(clipboard) {}

void ClipboardWatcher::setWatching(bool on)
{
    // A repeated call with the same state stops here; a second connect would run changed twice for
    // one copy.
    if (on == m_watching || !m_clipboard)
        return;
    m_watching = on;
    if (on)
        connect(m_clipboard, &QClipboard::dataChanged, this, &ClipboardWatcher::changed);
    else
        disconnect(m_clipboard, &QClipboard::dataChanged, this, &ClipboardWatcher::changed);
}

void ClipboardWatcher::changed()
{
    if (!m_watching)
        return;
    // What this program copies itself (a row's address) is already in the list.
    if (m_clipboard->ownsClipboard())
        return;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (text.size() > kMaxWatchedText)
        return;
    const QString address = text.trimmed();
    if (!isWebAddress(address) || m_seen.contains(address))
        return;
    // Remembered before the signal goes out; the set also outlasts switching the watching off and
    // on.
    m_seen.insert(address);
    emit addressCopied(address);
}

} // namespace vantelo
