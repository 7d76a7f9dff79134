# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work), linked statically so the programs run
# under Wine or on Windows without any of the toolchain's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_alvo x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_alvo}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_alvo}-g++-posix)
set(CMAKE_RC_COMPILER ${_alvo}-windres)
set(CMAKE_AR ${_alvo}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_alvo}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_alvo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs run under Wine, headless, in a prefix inside the build folder.
get_filename_component(_wine_executar ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-executar.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine_executar} ${CMAKE_BINARY_DIR}/wine)
