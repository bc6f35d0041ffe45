/*
 * Registers the IK, retarget and skinning libraries in one call, in that order, for the
 * benchmarks.
 */
#include "bench/support/BenchMain.h"

#include "ik/IKLibrary.h"
#include "retarget/RetargetLibrary.h"
#include "skinning/SkinningLibrary.h"

namespace TAVO::Bench {

void RegisterAllLibraries()
{
    IKSolver::RegisterIKLibrary();
    Retarget::RegisterRetargetLibrary();
    Skinning::RegisterSkinningLibrary();
}

} // namespace TAVO::Bench
