/*
 * Wraps the settings functions in an object that remembers the last good settings and signals
 * changes and failed writes.
 */
#include "platform/settingsstore.h"

namespace vantelo {

SettingsStore::SettingsStore(QObject* parent) : QObject(parent) {}

Result<AppSettings> SettingsStore::read() const
{
    Result<AppSettings> kept = readSettings(m_path);
    if (kept)
        m_last = *kept;
    return kept;
}

AppSettings SettingsStore::current() const
{
    return read().valueOr(m_last);
}

bool SettingsStore::change(const std::function<void(AppSettings&)>& change)
{
    AppSettings before;
    AppSettings after;
    const Status kept = changeSettings(m_path, [&](AppSettings& s) {
        before = s;
        change(s);
        after = s;
    });
    if (!kept) {
        // Stays set until a change succeeds, so a second failure in a row only returns false.
        if (!m_failing) {
            m_failing = true;
            emit writeFailed(kept.error());
        }
        return false;
    }
    m_failing = false;
    // Updated before the signal, so a slot calling current() falls back on the new values.
    m_last = after;
    if (after != before)
        emit changed(after);
    return true;
}

} // namespace vantelo
