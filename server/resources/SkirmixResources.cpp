#include "SkirmixResources.h"

#include <QtGlobal>

#include <atomic>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initImages()
{
    Q_INIT_RESOURCE(images);
}

void skirmixInitResources()
{
    static std::atomic<bool> done{false};
    if (!done.exchange(true))
        initImages();
}
