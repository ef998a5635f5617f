// Includes tekvo_DLL.hpp as a host may, before windows.h, and is compiled as
// a host compiles, without the definitions the project's own code takes: the
// header's windows.h must leave behind neither WIN32_LEAN_AND_MEAN nor
// NOMINMAX where the host had not defined them, nor a min or max macro, which
// would break std::min and std::max. It is a check at build time. A standard
// header comes first, since MinGW's C++ library defines NOMINMAX itself.
#include <cstddef>

#ifdef WIN32_LEAN_AND_MEAN
#  define TEKVO_HOST_DEFINED_LEAN
#endif
#ifdef NOMINMAX
#  define TEKVO_HOST_DEFINED_NOMINMAX
#endif

#include "tekvo_DLL.hpp"

#if defined(WIN32_LEAN_AND_MEAN) && !defined(TEKVO_HOST_DEFINED_LEAN)
#  error "tekvo_DLL.hpp leaves WIN32_LEAN_AND_MEAN defined"
#endif
#if defined(NOMINMAX) && !defined(TEKVO_HOST_DEFINED_NOMINMAX)
#  error "tekvo_DLL.hpp leaves NOMINMAX defined"
#endif

#include <algorithm>

int tekvo_header_check_bounds(int a, int b) { return std::max(a, b) - std::min(a, b); }
