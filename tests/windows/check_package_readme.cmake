# Follows the release ZIP's README.md as an integrator does, in the unpacked
# folder: a call through tekvo_query with the stand-in copied into a working
# directory, the C and C++ examples built with the README's MinGW commands,
# and both run there under Wine. Each of the three programs must print the
# stand-in's answer; the README's title must name the package's bitness.
# Usage: cmake -DARCHIVE=<zip> -DPACKAGE=<top directory> -DPOINTER_SIZE=4|8 -DWORK=...
#              -DWINE_RUN=<cmake/wine-run.sh> -DWINEPREFIX=...
#              -DANSWER=<regular expression of one call's line> -P check_package_readme.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_readme.cmake)
tekvo_unpack_package(${ARCHIVE} ${WORK})
set(root ${WORK}/${PACKAGE})
set(readme ${root}/README.md)

math(EXPR bits "${POINTER_SIZE} * 8")
file(STRINGS ${readme} title LIMIT_COUNT 1)
if(NOT title MATCHES " for ${bits}-bit Windows hosts$")
  message(FATAL_ERROR "the README of ${PACKAGE} starts \"${title}\", not with its ${bits}-bit DLL")
endif()

tekvo_run_readme_blocks(${readme} ${root} output try-call build-examples run-examples
  WINE_RUN ${WINE_RUN} WINEPREFIX ${WINEPREFIX})
# Each call prints one line; the C example calls the C export and its stdcall
# twin; the C++ one runs only with its runtime linked in.
string(REGEX MATCHALL "[^\n]*\n" lines "${output}")
list(LENGTH lines count)
set(programs "tekvo_query" "the C example" "the C example's stdcall twin" "the C++ example")
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the README's programs print ${count} lines, not one a call:\n${output}")
endif()
foreach(program line IN ZIP_LISTS programs lines)
  if(NOT line MATCHES "${ANSWER}")
    message(FATAL_ERROR "${program} answers \"${line}\"")
  endif()
  string(STRIP "${line}" line)
  message(STATUS "${program}, as the README has it: ${line}")
endforeach()
