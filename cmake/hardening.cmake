# Hardening: the fuzzers (preset "fuzz"), the allocation-failure test of the
# native builds, and the long run and the load/unload run of the Windows
# builds under Wine.
option(TEKVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TEKVO_FUZZ)
  add_subdirectory(tests/fuzz)
endif()

if(TEKVO_BUILD_TESTS AND WIN32)
  add_library(tekvo_endurance STATIC tests/windows/endurance.cpp)
  target_include_directories(tekvo_endurance PUBLIC src)
  target_link_libraries(tekvo_endurance PUBLIC tekvo_windows_test_support)

  # Many calls in a row.
  add_executable(long_run_test tests/windows/long_run_test.cpp)
  target_link_libraries(long_run_test PRIVATE tekvo_endurance)
  add_dependencies(long_run_test tekvo_DLL tekvo_exp_cmd)
  add_test(NAME long_run COMMAND long_run_test)
  set_tests_properties(long_run PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 1800)

  # Many loads and unloads of the DLL in one host.
  add_executable(load_unload_test tests/windows/load_unload_test.cpp)
  target_link_libraries(load_unload_test PRIVATE tekvo_endurance)
  add_dependencies(load_unload_test tekvo_DLL tekvo_exp_cmd)
  add_test(NAME load_unload COMMAND load_unload_test)
  set_tests_properties(load_unload PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 1800)
endif()

if(TEKVO_BUILD_TESTS AND NOT WIN32)
  add_executable(allocation_failure_test
    tests/native/allocation_failure_test.cpp tests/native/test_directory.cpp src/exports.cpp)
  target_link_libraries(allocation_failure_test PRIVATE tekvo_core tekvo_test_cases tekvo_test_helpers GTest::gtest_main)
  # The answer block is taken and grown with malloc and realloc; wrapping them
  # lets the test fail it.
  target_link_options(allocation_failure_test PRIVATE -Wl,--wrap=malloc -Wl,--wrap=realloc)
  target_compile_definitions(allocation_failure_test PRIVATE TEKVO_STAND_IN_TOOL="$<TARGET_FILE:tekvo_exp_cmd>")
  add_dependencies(allocation_failure_test tekvo_exp_cmd)
  add_test(NAME allocation_failures COMMAND allocation_failure_test)
endif()
