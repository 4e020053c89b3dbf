// The do-nothing hooks used until a player installs its own.
#include "core/stage_hooks.h"

namespace qvz {

StageHooks& InertStageHooks() {
    static StageHooks hooks;
    return hooks;
}

}  // namespace qvz
