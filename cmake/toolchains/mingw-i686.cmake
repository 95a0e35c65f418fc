# Cross-builds the Windows i686 program with Debian's MinGW-w64 compilers
# (package g++-mingw-w64-i686-posix). This build is where the ORCA records
# have their 32-bit layout and the exports use __stdcall, so compiling it
# checks both.
set(MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
