# Hardening: the fuzzers (preset "fuzz"), the allocation-failure test of the
# native builds and the long run of the Windows build under Wine.
option(TEKVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TEKVO_FUZZ)
  add_subdirectory(tests/fuzz)
endif()
