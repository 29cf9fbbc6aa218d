#include "support/stand_in_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantelo::test {

bool WriteStandInProgram(const QString& path, const QString& answer, int status)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QStringLiteral("#!/bin/sh\necho '%1'\nexit %2\n").arg(answer).arg(status).toUtf8();
    const bool written = script.write(text) == text.size();
    script.close();
    return written && script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

} // namespace vantelo::test
