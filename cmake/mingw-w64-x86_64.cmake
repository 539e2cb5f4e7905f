# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain.
# The posix-threads variant of GCC is the one whose libstdc++ has std::thread,
# std::mutex and std::condition_variable (through winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the toolchain's sysroot and the prefixes
# named in CMAKE_FIND_ROOT_PATH (the cross-built dependencies); programs from
# the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables carry the GCC runtime, the C++ library and winpthreads inside
# them, so they start under Wine (or on a bare Windows) without extra DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# GCC 12's C++ library for mingw defines std::type_info::operator== both inline
# (C++23) and in libstdc++.a, so an unoptimised object that keeps an
# out-of-line copy clashes with it in a static link. Debug builds optimise just
# enough to inline it.
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og")  # CMake adds -g
