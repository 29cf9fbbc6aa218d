#pragma once
// Watching the clipboard: while on, an http(s) address copied in another program is handed on
// once per address (copying it again does nothing). While off, the clipboard is never read:
// the watcher does not even listen for changes.
#include <QObject>
#include <QSet>
#include <QString>

class QClipboard;

namespace vantelo {

class ClipboardWatcher : public QObject
{
    Q_OBJECT
public:
    // The longest clipboard text looked at; longer text is never an address.
    static constexpr qsizetype kMaxWatchedText = 16 * 1024;

    explicit ClipboardWatcher(QClipboard* clipboard, QObject* parent = nullptr);

    // Starts or stops listening. What the clipboard holds when it starts is not taken: only what
    // is copied afterwards.
    void setWatching(bool on);
    bool isWatching() const { return m_watching; }

signals:
    // A copied text that is one http(s) address, not copied before in this run.
    void addressCopied(const QString& address);

private:
    void changed();

    QClipboard* m_clipboard;
    bool m_watching = false;
    QSet<QString> m_seen;
};

} // namespace vantelo
