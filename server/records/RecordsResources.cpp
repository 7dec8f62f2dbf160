#include "RecordsResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initRecordsQrc()
{
    Q_INIT_RESOURCE(records);
}

void skirmixRecordsInitResources()
{
    static std::once_flag once;
    std::call_once(once, initRecordsQrc);
}
