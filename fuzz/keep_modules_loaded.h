// Loads the codec components and the QuickTime services beside the program for the life of the
// process, before libFuzzer counts the modules it steers by (so their coverage counts too), and so
// that unloading and loading them between inputs costs nothing.
#pragma once

namespace zep::fuzz {

void KeepModulesLoaded();

}  // namespace zep::fuzz
