// These are the names of the files of every call: the export tool's program,
// which the host puts in its working directory, and the result file that the
// tool writes in its data folder there. The platform layer joins them to the
// call's directory in its own way.
#ifndef TEKVO_CALL_FILES_H
#define TEKVO_CALL_FILES_H

#include "platform/platform.h"

namespace tekvo {

inline constexpr platform::CallFiles kCallFiles = {"tekvo_exp_cmd", "data", "temp.log"};

}  // namespace tekvo

#endif
