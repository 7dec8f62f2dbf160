#include "SkirmixResources.h"

#include <QtGlobal>

#include <atomic>

// Generated next to this file: the resource files of other areas.
void skirmixInitExtraResources();

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initImages()
{
    Q_INIT_RESOURCE(images);
}

void skirmixInitResources()
{
    static std::atomic<bool> done{false};
    if (!done.exchange(true)) {
        initImages();
        skirmixInitExtraResources();
    }
}
