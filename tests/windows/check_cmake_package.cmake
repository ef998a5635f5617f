# Uses the CMake package of a release ZIP as a consumer does, unpacked in a
# directory of its own and found through CMAKE_PREFIX_PATH: find_package must
# take it only for the same major version and pointer size. The example
# project in the ZIP is configured and built with the commands of the ZIP's
# README (with the package's own toolchain file), and runs under Wine with the
# package's stand-in tool.
# Usage: cmake -DARCHIVE=<zip> -DPACKAGE=<top directory> -DVERSION=<x.y.z> -DPOINTER_SIZE=4|8
#              -DWORK=... -DRUN=<run_in_fresh_directory.sh>
#              -DWINEPREFIX=... -DANSWER=<regular expression of the output> -P check_cmake_package.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_readme.cmake)
tekvo_unpack_package(${ARCHIVE} ${WORK})
set(root ${WORK}/${PACKAGE})

# Each find_package request comes from a project without languages, which is
# given the pointer size a compiler would set; a request reads
# version|pointer size|found or rejected.
math(EXPR other_pointer_size "12 - ${POINTER_SIZE}")
set(requests
  "1|${POINTER_SIZE}|found"
  "${VERSION}|${POINTER_SIZE}|found"
  "2|${POINTER_SIZE}|rejected"
  "0|${POINTER_SIZE}|rejected"
  "1|${other_pointer_size}|rejected")
file(WRITE ${WORK}/request/CMakeLists.txt [[
cmake_minimum_required(VERSION 3.25)
project(tekvo_DLL_request LANGUAGES NONE)
find_package(tekvo_DLL ${REQUESTED_VERSION} REQUIRED)
]])
foreach(request IN LISTS requests)
  string(REPLACE "|" ";" request "${request}")
  list(GET request 0 requested_version)
  list(GET request 1 pointer_size)
  list(GET request 2 expected)
  file(REMOVE_RECURSE ${WORK}/request-build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/request -B ${WORK}/request-build
      -DREQUESTED_VERSION=${requested_version} -DCMAKE_SIZEOF_VOID_P=${pointer_size} -DCMAKE_PREFIX_PATH=${root}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(case "find_package(tekvo_DLL ${requested_version}) with ${pointer_size}-byte pointers")
  if(expected STREQUAL "found" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${case} fails:\n${output}")
  endif()
  # Rejected means found and refused, not missed.
  if(expected STREQUAL "rejected" AND (status EQUAL 0 OR NOT output MATCHES "tekvo_DLLConfig\\.cmake, version: ${VERSION}"))
    message(FATAL_ERROR "${case} is not rejected for its version:\n${output}")
  endif()
  message(STATUS "${case}: ${expected}")
endforeach()

# The README's commands use the package's toolchain file, and name the package
# by tekvo_DLL_DIR, since that toolchain lets find_package look only under the
# target's root.
tekvo_run_readme_blocks(${root}/README.md ${root} output cmake-example)
tekvo_readme_block(${root}/README.md cmake-example commands)
if(NOT commands MATCHES " -B ([^ \n]+)")
  message(FATAL_ERROR "the README's CMake commands name no build tree:\n${commands}")
endif()
set(example ${root}/${CMAKE_MATCH_1})

# The example's build copied the program beside the DLL; it is started in a
# directory that holds the tool.
execute_process(COMMAND ${RUN} ${WINEPREFIX} ${WORK}/run ${root}/stand-in/tekvo_exp_cmd.exe
    ${example}/query_example.exe
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "${ANSWER}")
  message(FATAL_ERROR "the example answers (status ${status})\n${output}${errors}")
endif()
message(STATUS "the example project builds against ${PACKAGE} and runs")
