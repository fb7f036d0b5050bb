#pragma once
// The sandbox's folders in the user's runtime folder (host/runtime_litter.hpp): removed for this
// process at exit, and for processes that have ended at start. Nothing else is touched: only
// real folders (no links) of exactly that naming, owned by the user, and only once their process
// is gone (a live process of that id keeps its folder, whichever program it is).
namespace ordavin::gtk {

enum class LitterSweep { EndedProcesses, ThisProcess };

void remove_sandbox_litter(LitterSweep which);

}  // namespace ordavin::gtk
