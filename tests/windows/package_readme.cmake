# These functions run the commands of a release package's README.md as an
# integrator runs them: from the unpacked folder, as written. The README fences
# each block of commands that a test runs as "```sh NAME", so that the tests
# take the very lines a reader copies.

# Unpacks ARCHIVE into WORK, emptied first.
function(tekvo_unpack_package archive work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Sets OUTPUT to the lines of the block NAME of README, each ending in LF.
function(tekvo_readme_block readme name output)
  file(READ ${readme} text)
  set(fence "\n```sh ${name}\n")
  string(FIND "${text}" "${fence}" start)
  if(start LESS 0)
    message(FATAL_ERROR "${readme} has no block fenced \"```sh ${name}\"")
  endif()
  string(LENGTH "${fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} block)
  set(${output} "${block}" PARENT_SCOPE)
endfunction()

# Runs the blocks NAMES of README, one after the other, as one script of
# `sh -e` in DIRECTORY, and sets OUTPUT to its standard output. There `cmake`
# is this CMake and `wine` runs a program in this build's prefix, through
# WINE_RUN (cmake/wine-run.sh) when it is given.
# Usage: tekvo_run_readme_blocks(README DIRECTORY OUTPUT NAMES ... [WINE_RUN script WINEPREFIX prefix])
function(tekvo_run_readme_blocks readme directory output)
  cmake_parse_arguments(PARSE_ARGV 3 run "" "WINE_RUN;WINEPREFIX" "")
  set(script "")
  if(run_WINE_RUN)
    set(ENV{TEKVO_WINE_RUN} ${run_WINE_RUN})
    set(ENV{TEKVO_WINEPREFIX} ${run_WINEPREFIX})
    string(APPEND script [[wine() { "$TEKVO_WINE_RUN" "$TEKVO_WINEPREFIX" "$@"; }]] "\n")
  endif()
  foreach(name IN LISTS run_UNPARSED_ARGUMENTS)
    tekvo_readme_block(${readme} ${name} block)
    string(APPEND script "${block}")
  endforeach()
  get_filename_component(cmake_directory ${CMAKE_COMMAND} DIRECTORY)
  set(ENV{PATH} "${cmake_directory}:$ENV{PATH}")
  # The script lies beside DIRECTORY, outside what the commands may look at.
  get_filename_component(parent ${directory} DIRECTORY)
  string(MAKE_C_IDENTIFIER "${run_UNPARSED_ARGUMENTS}" script_name)
  set(script_file ${parent}/${script_name}.sh)
  file(WRITE ${script_file} "${script}")
  execute_process(COMMAND sh -e ${script_file} WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the README's commands fail (status ${status}):\n${script}\n${out}${errors}")
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()
