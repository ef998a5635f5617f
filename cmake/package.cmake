# Makes the release package of a Windows build tree from its install rules:
#   OUTPUT_DIRECTORY/<package>.zip       the binaries stripped, each linked by
#                                        its .gnu_debuglink to
#   OUTPUT_DIRECTORY/<package>-debug/    one <binary>.debug per binary, at the
#                                        binary's path in the package.
# The same sources give the same bytes, since the ZIP's entries come in sorted
# order, with the time SOURCE_DATE_EPOCH, fixed permissions and no owner.
# Usage: SOURCE_DATE_EPOCH=<seconds> cmake -DOUTPUT_DIRECTORY=<dir> -P <build tree>/tekvo_package.cmake
# (that file names the build tree, the package and the binutils, and includes this one).
# When the environment names a certificate (scripts/sign.sh), each stripped
# binary is signed before it goes into the ZIP.
cmake_minimum_required(VERSION 3.25)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must hold the package's time in seconds since 1970")
endif()
find_program(TEKVO_ZIP zip REQUIRED)
set(sign ${CMAKE_CURRENT_LIST_DIR}/../scripts/sign.sh)
execute_process(COMMAND ${sign} --enabled RESULT_VARIABLE unsigned)

set(stage ${OUTPUT_DIRECTORY}/${TEKVO_PACKAGE_NAME}.stage)
set(package ${stage}/${TEKVO_PACKAGE_NAME})
set(debug ${OUTPUT_DIRECTORY}/${TEKVO_PACKAGE_NAME}-debug)
set(archive ${OUTPUT_DIRECTORY}/${TEKVO_PACKAGE_NAME}.zip)
file(REMOVE_RECURSE ${stage} ${debug} ${archive})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TEKVO_BUILD_DIRECTORY} --prefix ${package}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${package} ${package}/*)
list(SORT files)
set(entries "")
foreach(file IN LISTS files)
  set(path ${package}/${file})
  if(file MATCHES "\\.(dll|exe)$")
    get_filename_component(directory ${debug}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    # -p keeps the PE header's time stamp as linked (none): bfd would write
    # SOURCE_DATE_EPOCH, or else the present time, into it.
    execute_process(COMMAND ${TEKVO_OBJCOPY} -p --only-keep-debug ${path} ${debug}/${file}.debug
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${TEKVO_STRIP} -p ${path} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${TEKVO_OBJCOPY} -p --add-gnu-debuglink=${debug}/${file}.debug ${path}
      COMMAND_ERROR_IS_FATAL ANY)
    # The signature comes last: any later change to the file would break it.
    if(NOT unsigned)
      execute_process(COMMAND ${sign} ${path} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
# contents.sha256 lets a user check what was unpacked: the files as shipped,
# signed where the release is, in sha256sum's format.
set(contents "")
foreach(file IN LISTS files)
  file(SHA256 ${package}/${file} hash)
  string(APPEND contents "${hash}  ${file}\n")
endforeach()
file(WRITE ${package}/contents.sha256 "${contents}")
file(CHMOD ${package}/contents.sha256 PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND files contents.sha256)
list(SORT files)
foreach(file IN LISTS files)
  string(APPEND entries "${TEKVO_PACKAGE_NAME}/${file}\n")
endforeach()
list(TRANSFORM files PREPEND ${package}/)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${files} COMMAND_ERROR_IS_FATAL ANY)

# zip -X leaves out the owner and the access and change times, -D the
# directory entries, and the names come in the listed order. It writes local
# times; ZIPOPT and ZIP would add the caller's options.
file(WRITE ${stage}/entries ${entries})
set(ENV{TZ} UTC)
unset(ENV{ZIPOPT})
unset(ENV{ZIP})
execute_process(COMMAND ${TEKVO_ZIP} -X -D -q ${archive} -@
  WORKING_DIRECTORY ${stage} INPUT_FILE ${stage}/entries COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
