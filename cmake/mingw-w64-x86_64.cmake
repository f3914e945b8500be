# Cross-building for 64-bit Windows with Debian's mingw-w64 compiler, posix thread model
# (std::thread, std::mutex and the C++ runtime's once-init need it; the win32 model lacks them).
# The Windows SDK built by scripts/windows.sh is given as TARVO_WIN_SDK (cache or environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TARVO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARVO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARVO_WIN_SDK AND DEFINED ENV{TARVO_WIN_SDK})
  set(TARVO_WIN_SDK "$ENV{TARVO_WIN_SDK}")
endif()
# try_compile projects see the same SDK.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WIN_SDK)

# Libraries, headers and CMake packages come from the mingw sysroot and the SDK only, never from
# the Linux system; programs (moc, nasm, lrelease) run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_TRIPLE})
if(TARVO_WIN_SDK)
  list(APPEND CMAKE_FIND_ROOT_PATH "${TARVO_WIN_SDK}")
  list(APPEND CMAKE_PREFIX_PATH "${TARVO_WIN_SDK}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the SDK, not for the Linux system's .pc files.
if(TARVO_WIN_SDK)
  set(ENV{PKG_CONFIG_LIBDIR} "${TARVO_WIN_SDK}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
