# Cross-builds ZELK for 64-bit Windows with Debian's MinGW-w64 toolchain (the package
# g++-mingw-w64-x86-64-posix): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake, or
# make windows. With Wine installed, ctest runs the tests under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELK_MINGW_TARGET x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which GCC 12 has only there. ZELK starts
# no thread; linked statically (CMakeLists.txt), its threading library is part of the program.
find_program(CMAKE_C_COMPILER NAMES ${ZELK_MINGW_TARGET}-gcc-posix ${ZELK_MINGW_TARGET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZELK_MINGW_TARGET}-g++-posix ${ZELK_MINGW_TARGET}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZELK_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(ZELK_WINE NAMES wine wine64)
if(ZELK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK_WINE})
endif()
