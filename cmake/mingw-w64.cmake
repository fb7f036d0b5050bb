# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain. The POSIX thread model
# is used because the win32 one of GCC 12 has no std::thread or std::mutex; winpthreads is
# linked statically like the rest of the runtime, so the executable needs only system DLLs.
#
# Libraries come from ORDAVIN_WINDOWS_PREFIX (environment), by default build/windows-deps/prefix,
# which scripts/windows-deps fills from Debian's source packages. This file is read again for
# every try_compile, so it takes its settings from the environment and its own location only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORDAVIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORDAVIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORDAVIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORDAVIN_MINGW_TRIPLE}-windres)

# -O2 for release builds, as in the Linux build: at -O3 GCC 12 raises false -Wrestrict alarms
# inside std::string, and warnings are errors here.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "C flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "C++ flags of release builds")

if(DEFINED ENV{ORDAVIN_WINDOWS_PREFIX})
  set(ORDAVIN_WINDOWS_PREFIX "$ENV{ORDAVIN_WINDOWS_PREFIX}")
else()
  get_filename_component(ORDAVIN_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ORDAVIN_MINGW_TRIPLE} "${ORDAVIN_WINDOWS_PREFIX}")
# Build tools (python3, rsvg-convert, brotli) run on the build machine; libraries, headers and
# packages come from the target side only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's .pc files and gives the static link lines (private
# requirements included), since every library there is static.
set(ENV{PKG_CONFIG_LIBDIR} "${ORDAVIN_WINDOWS_PREFIX}/lib/pkgconfig:${ORDAVIN_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
