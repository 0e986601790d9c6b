#include "platform/platform.h"

namespace plat {

// Each domain mounts its facts at the keys the collectors read.
void buildLiveLocalMachine(RegKey& root) { (void)root; }

}  // namespace plat
