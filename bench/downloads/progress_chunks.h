#pragma once
// A chunk of the tool's progress updates, as it writes them between two reads of its output.
#include <QString>

inline QString ProgressUpdates(qsizetype chars)
{
    QString chunk;
    int i = 0;
    while (chunk.size() < chars) {
        chunk += QStringLiteral("\r[download] %1.%2% of    3.46MiB at  %3.50KiB/s ETA 00:%4")
                     .arg(i % 100, 3)
                     .arg(i % 10)
                     .arg(300 + i % 100)
                     .arg(i % 60, 2, 10, QChar(u'0'));
        ++i;
    }
    return chunk;
}
