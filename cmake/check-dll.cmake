# Checks a built DLL as a host's loader sees it: the expected PE format; the
# exact functions it imports, from KERNEL32, SHELL32 and msvcrt only, so that
# no MinGW runtime DLL has to ship beside it and nothing comes in that the
# library does not call; and the size of the shipped, stripped file.
# With -DDEF=<module definition>, it also checks the exports: exactly those of
# the .def, each at its ordinal, in a table that starts at ordinal 1 with no
# empty slot.
# Usage: cmake -DOBJDUMP=... -DSTRIP=... -DDLL=... -DFORMAT=pei-i386|pei-x86-64 -DWORK=<scratch dir>
#              [-DDEF=...] -P check-dll.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/export-names.cmake)

# The library's own code calls these functions.
set(library_imports
  KERNEL32.dll:AcquireSRWLockExclusive KERNEL32.dll:AssignProcessToJobObject KERNEL32.dll:CloseHandle
  KERNEL32.dll:CreateFileW KERNEL32.dll:CreateJobObjectW KERNEL32.dll:CreateMutexExW KERNEL32.dll:DeleteFileW
  KERNEL32.dll:DuplicateHandle KERNEL32.dll:GetCurrentDirectoryW KERNEL32.dll:GetCurrentProcess KERNEL32.dll:GetCurrentThread
  KERNEL32.dll:GetCurrentProcessId KERNEL32.dll:GetCurrentThreadId KERNEL32.dll:GetEnvironmentVariableW
  KERNEL32.dll:GetExitCodeProcess KERNEL32.dll:GetFileAttributesW KERNEL32.dll:GetFileInformationByHandle
  KERNEL32.dll:GetFileSizeEx KERNEL32.dll:GetFileType KERNEL32.dll:GetSystemTime KERNEL32.dll:MoveFileExW
  KERNEL32.dll:OutputDebugStringW
  KERNEL32.dll:GetFinalPathNameByHandleW KERNEL32.dll:GetFullPathNameW KERNEL32.dll:GetLastError
  KERNEL32.dll:GetProcessHeap KERNEL32.dll:GetShortPathNameW KERNEL32.dll:GetStdHandle KERNEL32.dll:GetTickCount64
  KERNEL32.dll:HeapAlloc KERNEL32.dll:HeapFree
  KERNEL32.dll:HeapReAlloc KERNEL32.dll:LCMapStringW KERNEL32.dll:MultiByteToWideChar KERNEL32.dll:OutputDebugStringA
  KERNEL32.dll:QueryInformationJobObject KERNEL32.dll:ReadFile KERNEL32.dll:ReleaseMutex
  KERNEL32.dll:ReleaseSRWLockExclusive KERNEL32.dll:SetEnvironmentVariableW
  KERNEL32.dll:SetFileInformationByHandle KERNEL32.dll:SetInformationJobObject KERNEL32.dll:SetLastError
  KERNEL32.dll:SetPriorityClass KERNEL32.dll:SetThreadPriority KERNEL32.dll:Sleep KERNEL32.dll:TerminateJobObject
  KERNEL32.dll:TerminateProcess KERNEL32.dll:WaitForSingleObject KERNEL32.dll:WriteFile
  SHELL32.dll:ShellExecuteExW
  msvcrt.dll:abort msvcrt.dll:memcpy msvcrt.dll:memmove msvcrt.dll:memset msvcrt.dll:strlen)
# The C runtime's DLL start-up and exit need these: its lock, the static TLS
# directory (no TLS slot is taken), pseudo-relocations, the table of exit
# functions, and its error report for a failed relocation.
set(startup_imports
  KERNEL32.dll:DeleteCriticalSection KERNEL32.dll:EnterCriticalSection KERNEL32.dll:InitializeCriticalSection
  KERNEL32.dll:LeaveCriticalSection KERNEL32.dll:Sleep KERNEL32.dll:TlsGetValue KERNEL32.dll:VirtualProtect
  KERNEL32.dll:VirtualQuery
  msvcrt.dll:_amsg_exit msvcrt.dll:_initterm msvcrt.dll:_lock msvcrt.dll:_unlock msvcrt.dll:calloc msvcrt.dll:free
  msvcrt.dll:fwrite msvcrt.dll:realloc msvcrt.dll:strncmp msvcrt.dll:vfprintf)
if(FORMAT STREQUAL "pei-i386")
  # The 32-bit start-up registers its unwind tables with an unwinder DLL if one
  # is loaded, and reaches stderr through the runtime's _iob.
  list(APPEND startup_imports KERNEL32.dll:FreeLibrary KERNEL32.dll:GetModuleHandleA KERNEL32.dll:GetProcAddress
    KERNEL32.dll:LoadLibraryA msvcrt.dll:_iob)
  set(size_limit 65536)
else()
  list(APPEND startup_imports msvcrt.dll:__iob_func)
  set(size_limit 81920)
endif()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()
if(NOT headers MATCHES "file format ${FORMAT}\n")
  message(FATAL_ERROR "${DLL} is not ${FORMAT}")
endif()

# objdump prints the import table as a "DLL Name:" line per DLL, then one line
# per function ("<address> <hint> <name>").
string(FIND "${headers}" "The Import Tables" import_start)
string(FIND "${headers}" "The Export Tables" export_start)
if(import_start LESS 0 OR export_start LESS import_start)
  message(FATAL_ERROR "${DLL}: no import table before the export table")
endif()
math(EXPR import_length "${export_start} - ${import_start}")
string(SUBSTRING "${headers}" ${import_start} ${import_length} import_section)
string(REPLACE "\n" ";" lines "${import_section}")
set(imports)
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: ([^ ]+)")
    set(dll "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[\t ]+[0-9a-f]+[\t ]+[0-9]+[\t ]+([A-Za-z_][A-Za-z0-9_]*)$")
    list(APPEND imports "${dll}:${CMAKE_MATCH_1}")
  endif()
endforeach()

set(expected ${library_imports} ${startup_imports})
set(unexpected ${imports})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${imports})
if(unexpected OR missing)
  string(REPLACE ";" " " unexpected "${unexpected}")
  string(REPLACE ";" " " missing "${missing}")
  message(FATAL_ERROR "${DLL} imports what it should not: [${unexpected}]; and lacks: [${missing}]")
endif()

if(DEFINED DEF)
  # The .def's rows read "name @ordinal", "name@N @ordinal" (a stdcall
  # symbol's decoration) or "name = symbol @ordinal" (a second name).
  set(row_pattern "^  ([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?( = [A-Za-z_][A-Za-z0-9_]*)? @([0-9]+)$")
  file(STRINGS ${DEF} rows REGEX "${row_pattern}")
  set(expected_exports "")
  # The address table has a slot for every ordinal up to the last, empty for
  # an ordinal that no export takes.
  set(expected_slots 0)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "${row_pattern}" _ "${row}")
    list(APPEND expected_exports "${CMAKE_MATCH_1}@${CMAKE_MATCH_4}")
    if(CMAKE_MATCH_4 GREATER expected_slots)
      set(expected_slots ${CMAKE_MATCH_4})
    endif()
  endforeach()
  if(NOT headers MATCHES "Export Address Table -- Ordinal Base ([0-9]+)\n")
    message(FATAL_ERROR "${DLL} has no export address table")
  endif()
  set(base ${CMAKE_MATCH_1})
  string(REGEX MATCH "\n\tExport Address Table[\t ]+([0-9a-f]+)\n" _ "${headers}")
  math(EXPR slots_in_table "0x${CMAKE_MATCH_1}")
  tekvo_export_names("${headers}" names slots)
  set(exports "")
  foreach(name slot IN ZIP_LISTS names slots)
    math(EXPR ordinal "${base} + ${slot}")
    list(APPEND exports "${name}@${ordinal}")
  endforeach()
  list(LENGTH expected_exports expected_count)
  list(SORT exports)
  list(SORT expected_exports)
  if(NOT base EQUAL 1 OR NOT slots_in_table EQUAL expected_slots OR NOT exports STREQUAL expected_exports)
    string(REPLACE ";" " " exports "${exports}")
    string(REPLACE ";" " " expected_exports "${expected_exports}")
    message(FATAL_ERROR "${DLL} exports [${exports}] from ordinal base ${base} in ${slots_in_table} slots; "
                        "the .def gives [${expected_exports}] from ordinal 1")
  endif()
endif()

# The size is measured as shipped: stripped of its debug information.
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${DLL} NAME)
execute_process(COMMAND ${STRIP} -o ${WORK}/${name} ${DLL} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} cannot strip ${DLL}")
endif()
file(SIZE ${WORK}/${name} size)
if(size GREATER size_limit)
  message(FATAL_ERROR "${DLL} is ${size} bytes stripped, over the ${size_limit} allowed")
endif()
list(LENGTH imports count)
message(STATUS "${DLL}: ${FORMAT}, the ${count} expected imports, ${size} bytes stripped (at most ${size_limit})")
if(DEFINED DEF)
  message(STATUS "${DLL}: the ${expected_count} exports of the .def at their ordinals, from ordinal 1")
endif()
