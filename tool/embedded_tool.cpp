// The raw-data resources carried inside the program; their bytes are placed by the generated
// embedded_tool_data.cpp.
#include "tool/embedded_tool.h"

extern "C" const char vantelo_resource_1_begin[];
extern "C" const char vantelo_resource_1_end[];
extern const QByteArrayView vantelo_lookup_worker_driver;

QByteArrayView resourceData(QStringView name)
{
    if (name == u"Resource_1")
        return QByteArrayView(vantelo_resource_1_begin, vantelo_resource_1_end - vantelo_resource_1_begin);
    if (name == u"LookupWorker")
        return vantelo_lookup_worker_driver;
    return {};
}
