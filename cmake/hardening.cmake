# This file adds the hardening targets: the fuzzers (preset "fuzz"). The
# allocation-failure test and the long runs of the Windows builds are defined
# with the other tests, under tests/.
option(TEKVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TEKVO_FUZZ)
  add_subdirectory(tests/fuzz)
endif()
