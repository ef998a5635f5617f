# Asks the stand-in tool for its usage with --help and with -h, each time in a
# fresh directory that holds only the tool, as a host's directory would. The
# tool must print the usage on standard output (what the tool writes and in
# which encoding, the answers file and its directives), exit with code 0, and
# write no file.
# Usage: cmake -DWINE_RUN=<cmake/wine-run.sh> -DWINEPREFIX=... -DTOOL=<tekvo_exp_cmd.exe> -DWORK=...
#              -P check_stand_in_help.cmake
cmake_minimum_required(VERSION 3.25)
set(usage_parts
  "^usage: tekvo_exp_cmd OPERATION \\[ARG \\.\\.\\.\\]\r?\n"
  "writes\r?\ndata\\\\temp\\.log there"
  "That line is UTF-8"
  "tekvo_exp_cmd\\.answers"
  "OPERATION answer BYTES +data\\\\temp\\.log holds exactly BYTES, written as given"
  "OPERATION no-file" "OPERATION delay MS" "OPERATION exit CODE")
foreach(option IN ITEMS --help -h)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${TOOL} DESTINATION ${WORK})
  execute_process(COMMAND ${WINE_RUN} ${WINEPREFIX} ${WORK}/tekvo_exp_cmd.exe ${option} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tekvo_exp_cmd ${option} ends with ${status}:\n${output}${errors}")
  endif()
  foreach(part IN LISTS usage_parts)
    if(NOT output MATCHES "${part}")
      message(FATAL_ERROR "tekvo_exp_cmd ${option} prints no \"${part}\":\n${output}")
    endif()
  endforeach()
  file(GLOB_RECURSE left RELATIVE ${WORK} LIST_DIRECTORIES true ${WORK}/*)
  if(NOT left STREQUAL "tekvo_exp_cmd.exe")
    message(FATAL_ERROR "tekvo_exp_cmd ${option} leaves ${left} in its directory")
  endif()
  message(STATUS "tekvo_exp_cmd ${option}: its usage, exit code 0, no file")
endforeach()
