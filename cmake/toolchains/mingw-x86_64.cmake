# Cross-builds the Windows x86_64 program with Debian's MinGW-w64 compilers
# (package g++-mingw-w64-x86-64-posix).
set(MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
