# The mingw-w64 toolchain files share this part; TEKVO_MINGW_TRIPLET names the
# target.
set(CMAKE_C_COMPILER ${TEKVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEKVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TEKVO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TEKVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The binaries are reproducible: the debug information names the source tree
# /tekvo_DLL wherever it was built, and the PE headers carry no link time.
# The flags reach the compiler through a shell, so the source root is quoted
# there: a checkout may lie in a folder such as "My Projects".
get_filename_component(TEKVO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "\"-ffile-prefix-map=${TEKVO_SOURCE_ROOT}=/tekvo_DLL\"")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
# Everything is linked in, so that no MinGW runtime DLL has to lie beside the
# programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
