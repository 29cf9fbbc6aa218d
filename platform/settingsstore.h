#pragma once
// The settings file as one object, the program's reader and writer of its keys once the start-up
// steps have settled the output folder. Each change is one read-and-write over the file as it is
// now (a key changed by hand, or one this version does not know, stays), and `changed` says when
// a value changed. A failed write is told once, by `writeFailed`, until a write works again.

#include <QObject>
#include <QString>

#include <functional>

#include "platform/settings.h"

namespace vantelo {

class SettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit SettingsStore(QObject* parent = nullptr);

    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }

    // The settings as the file holds them now, or why they cannot be read.
    Result<AppSettings> read() const;
    // The settings as the file holds them now; the last ones known when it cannot be read.
    AppSettings current() const;
    // Lets `change` change the settings as the file holds them now and writes them, once; false
    // when the file could not be read or written (then nothing is kept).
    bool change(const std::function<void(AppSettings&)>& change);

signals:
    // The settings as written, after a change that changed a value.
    void changed(const vantelo::AppSettings& settings);
    // The first failed write after a good one (or the first ever); the message says why.
    void writeFailed(const QString& message);

private:
    QString m_path;
    mutable AppSettings m_last;
    bool m_failing = false;
};

} // namespace vantelo
