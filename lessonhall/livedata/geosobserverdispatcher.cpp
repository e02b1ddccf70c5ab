/*
 * Lets argumentless signals publish: the slot emits updated with an empty argument list.
 */
#include "geosobserverdispatcher.h"

void GEosObserverDispatcher::emitUpdatedSignalWithoutArgs() { emit updated(QVariantList()); }
