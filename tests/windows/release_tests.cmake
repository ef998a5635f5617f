# These tests run the release pieces under Wine.
add_executable(stand_in_answers_test stand_in_answers_test.cpp)
target_link_libraries(stand_in_answers_test PRIVATE tekvo_DLL tekvo_windows_test_support GTest::gtest_main)
add_dependencies(stand_in_answers_test tekvo_exp_cmd)
add_test(NAME stand_in_answers COMMAND stand_in_answers_test)
set_tests_properties(stand_in_answers PROPERTIES FIXTURES_REQUIRED wine)
# This test asks for the stand-in's usage in a directory of its own.
add_test(NAME stand_in_help
  COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${CMAKE_SOURCE_DIR}/cmake/wine-run.sh -DWINEPREFIX=${TEKVO_WINEPREFIX}
          -DTOOL=$<TARGET_FILE:tekvo_exp_cmd> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/stand_in_help.work
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_stand_in_help.cmake)
set_tests_properties(stand_in_help PROPERTIES FIXTURES_REQUIRED wine)

# This test reads the version resource back from the DLL beside the test
# program.
add_executable(version_resource_test version_resource_test.cpp)
target_link_libraries(version_resource_test PRIVATE tekvo_windows_definitions version GTest::gtest_main)
target_compile_definitions(version_resource_test PRIVATE
  TEKVO_VERSION_TEXT=L"${PROJECT_VERSION}"
  TEKVO_DESCRIPTION_TEXT=L"${PROJECT_DESCRIPTION}")
add_dependencies(version_resource_test tekvo_DLL)
add_test(NAME version_resource COMMAND version_resource_test)
set_tests_properties(version_resource PROPERTIES FIXTURES_REQUIRED wine)

# The C example is linked against each import library, and, in the GCC
# builds, against the MSVC one with lld too (the clang build links with lld
# throughout); each is run as a host runs it and prints the stand-in tool's
# answer, once through the C export and once through its stdcall twin.
set(query_example_line "{\"operation\": \"get_nsrjbxx\", \"arguments\": \\[\"91110000600037341L\", \"2026\"\\]}\r?\n")
set(query_example_answer "^${query_example_line}${query_example_line}$")
find_program(TEKVO_LLD NAMES ld.lld-14 ld.lld)
set(query_example_links "mingw_import\;tekvo_DLL\;" "msvc_import\;${TEKVO_MSVC_IMPORT_LIBRARY}\;")
if(TEKVO_LLD AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
  list(APPEND query_example_links "msvc_import_lld\;${TEKVO_MSVC_IMPORT_LIBRARY}\;-fuse-ld=lld")
endif()
foreach(link IN LISTS query_example_links)
  list(GET link 0 name)
  list(GET link 1 import_library)
  list(GET link 2 linker_option)
  set(program query_example_${name})
  add_executable(${program} ${CMAKE_SOURCE_DIR}/examples/c/query_example.c)
  target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${program} PRIVATE ${import_library})
  target_link_options(${program} PRIVATE ${linker_option})
  add_dependencies(${program} tekvo_DLL tekvo_exp_cmd)
  if(TARGET tekvo_DLL_msvc_import_library)
    add_dependencies(${program} tekvo_DLL_msvc_import_library)
  endif()
  add_test(NAME ${program}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_in_fresh_directory.sh ${TEKVO_WINEPREFIX}
            ${CMAKE_CURRENT_BINARY_DIR}/${program}.work $<TARGET_FILE:tekvo_exp_cmd> $<TARGET_FILE:${program}>)
  set_tests_properties(${program} PROPERTIES FIXTURES_REQUIRED wine
    PASS_REGULAR_EXPRESSION "${query_example_answer}")
endforeach()

# These tests make the release ZIP and its debug files from the install rules
# as scripts/package.sh makes them; use the CMake package in that ZIP through
# its example project, built as the ZIP's README says and run as a host runs
# it; and run every other fenced command of the README as written, in cmd.exe
# under Wine and in sh.
set(release_package_directory ${CMAKE_CURRENT_BINARY_DIR}/release_package.work)
add_test(NAME release_package
  COMMAND ${CMAKE_COMMAND} -DPACKAGE_SCRIPT=${CMAKE_BINARY_DIR}/tekvo_package.cmake
          -DWORK=${release_package_directory} -DPACKAGE=${TEKVO_PACKAGE_FILE_NAME}
          -DOBJDUMP=${CMAKE_OBJDUMP} -DADDR2LINE=${CMAKE_ADDR2LINE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_release_package.cmake)
set_tests_properties(release_package PROPERTIES FIXTURES_SETUP release_zip)
add_test(NAME cmake_package
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${release_package_directory}/${TEKVO_PACKAGE_FILE_NAME}.zip
          -DPACKAGE=${TEKVO_PACKAGE_FILE_NAME} -DVERSION=${PROJECT_VERSION} -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cmake_package.work
          -DRUN=${CMAKE_CURRENT_SOURCE_DIR}/run_in_fresh_directory.sh -DWINEPREFIX=${TEKVO_WINEPREFIX}
          -DANSWER=${query_example_answer}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_cmake_package.cmake)
set_tests_properties(cmake_package PROPERTIES FIXTURES_REQUIRED "wine;release_zip")
find_program(TEKVO_PYTHON3 python3 HINTS /usr/bin REQUIRED)
add_test(NAME package_readme
  COMMAND ${TEKVO_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/check_package_readme.py
          ${release_package_directory}/${TEKVO_PACKAGE_FILE_NAME}.zip ${TEKVO_PACKAGE_FILE_NAME} ${TEKVO_BITS}
          ${CMAKE_CURRENT_BINARY_DIR}/package_readme.work ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${TEKVO_WINEPREFIX}
          ^${query_example_line}$)
set_tests_properties(package_readme PROPERTIES FIXTURES_REQUIRED "wine;release_zip")
