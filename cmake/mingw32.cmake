# Cross-compiles for 32-bit x86 Windows. scripts/windows.sh builds the dependencies into the prefix below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# SSE2 rounds as the Linux build does; the x87 unit would compute in extended precision.
# A host's stack is aligned to 4 bytes only.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

# The compiler's runtime is linked in, so that the DLLs import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tpz_root)
list(APPEND CMAKE_PREFIX_PATH "${tpz_root}/.cache/win32")
set(CMAKE_CROSSCOMPILING_EMULATOR "${tpz_root}/scripts/wine")
