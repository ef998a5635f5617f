// Includes tekvo_DLL.hpp first, as a host may, and is compiled as a host
// compiles, without the definitions the project's own code takes: the
// header's windows.h must leave behind neither WIN32_LEAN_AND_MEAN nor
// NOMINMAX, which the host did not define, nor a min or max macro, which
// would break std::min and std::max. It is a check at build time.
#include "tekvo_DLL.hpp"

#ifdef WIN32_LEAN_AND_MEAN
#  error "tekvo_DLL.hpp leaves WIN32_LEAN_AND_MEAN defined"
#endif
#ifdef NOMINMAX
#  error "tekvo_DLL.hpp leaves NOMINMAX defined"
#endif

#include <algorithm>

int tekvo_header_check_bounds(int a, int b) { return std::max(a, b) - std::min(a, b); }
