# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The -posix variants
# are required: std::thread and std::mutex need the posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMARO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMARO_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELMARO_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMARO_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the prefixes given in
# CMAKE_PREFIX_PATH (the dependency cache); programs such as moc come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMARO_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when CMake or CTest needs to execute them.
find_program(VELMARO_WINE wine)
if(VELMARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMARO_WINE})
endif()
# zlib (gzip answers) linked statically: one DLL less beside the programs.
set(ZLIB_USE_STATIC_LIBS ON)
