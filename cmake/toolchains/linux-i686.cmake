# Builds the 32-bit x86 Linux program with Debian's multilib compilers
# (g++-multilib) on a 64-bit x86 Linux machine. This is the build whose calls
# to the ORCA library keep __stdcall, as the vendor's 32-bit DLL does;
# optimised (-O2 in Release and RelWithDebInfo alike) and without frame
# pointers, a caller and a callee that disagree on who pops the arguments
# crash at once instead of running on unnoticed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -fomit-frame-pointer")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fomit-frame-pointer")

# The 64-bit GoogleTest and Google Benchmark installed for the native build
# cannot be linked here: GoogleTest is built from Debian's sources (the
# top-level CMakeLists.txt does that when cross-compiling), the benchmarks
# are left out.
set(CMAKE_DISABLE_FIND_PACKAGE_GTest TRUE)
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark TRUE)

# The kernels of the build machines start no 32-bit process; every program
# built here runs under Debian's qemu-user (test discovery, ctest).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
