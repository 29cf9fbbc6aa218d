#pragma once
#include <QByteArrayView>
#include <QStringView>

// Raw-data resources carried inside the program. "Resource_1" is the downloader tool,
// byte for byte as the build packed it; "LookupWorker" is the lookup worker's driver
// (lookup_worker.py). An unknown name gives an empty view.
QByteArrayView resourceData(QStringView name);
