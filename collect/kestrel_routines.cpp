#include "collect/kestrel_routines.h"

#include "platform/platform.h"

KestrelState KestrelStartup(plat::Platform&) { return KestrelState{}; }
