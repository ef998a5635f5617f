# Checks a built DLL as a host's loader sees it: the expected PE format, and
# imports from Windows system DLLs only, so that no MinGW runtime DLL has to
# ship beside it.
# Usage: cmake -DOBJDUMP=... -DDLL=... -DFORMAT=pei-i386 -P check-dll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()
if(NOT headers MATCHES "file format ${FORMAT}\n")
  message(FATAL_ERROR "${DLL} is not ${FORMAT}")
endif()
set(system_dlls kernel32.dll msvcrt.dll shell32.dll user32.dll advapi32.dll ntdll.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" name)
  if(NOT name IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${name}, which is not a Windows system DLL")
  endif()
endforeach()
list(LENGTH imports count)
message(STATUS "${DLL}: ${FORMAT}, ${count} system imports")
