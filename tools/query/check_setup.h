// tekvo_query --check tells what a host's calls stand on in the current
// directory, point by point, each found ok or a problem with what to do about
// it.
#ifndef TEKVO_TOOLS_QUERY_CHECK_SETUP_H
#define TEKVO_TOOLS_QUERY_CHECK_SETUP_H

namespace tekvo::query {

// Prints one line per point, then the count of problems. Returns the exit
// status: 0 when nothing is a problem, 1 otherwise.
int check_setup();

}  // namespace tekvo::query

#endif
