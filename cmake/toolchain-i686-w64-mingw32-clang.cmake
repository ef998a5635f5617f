# This toolchain makes the 32-bit Windows build a second time, with clang and
# lld over the same mingw-w64 headers and libraries, so that the code stays
# free of what only GCC accepts.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TEKVO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${TEKVO_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${TEKVO_MINGW_TRIPLET})
# The build takes the binutils of the GCC builds, so that tools reading the
# DLL see it alike and the release package is stripped and given its debug
# files alike.
set(CMAKE_OBJDUMP /usr/bin/${TEKVO_MINGW_TRIPLET}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY /usr/bin/${TEKVO_MINGW_TRIPLET}-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP /usr/bin/${TEKVO_MINGW_TRIPLET}-strip CACHE FILEPATH "")
set(CMAKE_ADDR2LINE /usr/bin/${TEKVO_MINGW_TRIPLET}-addr2line CACHE FILEPATH "")

# clang looks for GCC's files under <sysroot>/lib/gcc/<triplet>/<version> and
# takes no version directory named like Debian's "12-posix"; a small sysroot
# of links in the build tree shows it the posix runtime under a plain version
# (and keeps the host's /usr/include out of its search path).
file(GLOB TEKVO_MINGW_GCC_DIRECTORIES /usr/lib/gcc/${TEKVO_MINGW_TRIPLET}/*-posix)
list(GET TEKVO_MINGW_GCC_DIRECTORIES 0 TEKVO_MINGW_GCC_DIRECTORY)
get_filename_component(TEKVO_MINGW_GCC_VERSION ${TEKVO_MINGW_GCC_DIRECTORY} NAME)
string(REGEX REPLACE "-posix$" "" TEKVO_MINGW_GCC_VERSION ${TEKVO_MINGW_GCC_VERSION})
set(TEKVO_CLANG_SYSROOT ${CMAKE_BINARY_DIR}/clang-sysroot)
file(MAKE_DIRECTORY ${TEKVO_CLANG_SYSROOT}/lib/gcc/${TEKVO_MINGW_TRIPLET})
file(CREATE_LINK ${TEKVO_MINGW_GCC_DIRECTORY} ${TEKVO_CLANG_SYSROOT}/lib/gcc/${TEKVO_MINGW_TRIPLET}/${TEKVO_MINGW_GCC_VERSION} SYMBOLIC)
file(CREATE_LINK /usr/${TEKVO_MINGW_TRIPLET} ${TEKVO_CLANG_SYSROOT}/${TEKVO_MINGW_TRIPLET} SYMBOLIC)
set(CMAKE_SYSROOT ${TEKVO_CLANG_SYSROOT})

# The link uses lld, which resolves clang's and GCC's COMDAT sections alike (GNU
# ld warns of "duplicate section ... has different size" and links a broken
# libstdc++), and winpthreads for the posix thread model that GCC's driver would
# add. It is lld 16, not clang's own lld 14, whose export tables start at
# ordinal 0 with an empty slot before the DLL's exports.
find_program(TEKVO_LLD16 ld.lld-16 REQUIRED)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " --ld-path=${TEKVO_LLD16} -pthread")
# The DLL names its libraries itself and needs no thread library.
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " --ld-path=${TEKVO_LLD16}")
