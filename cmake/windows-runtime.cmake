# Windows cross-build: the DLLs and Qt plug-ins the programs need are copied into bin/ beside
# them, and programs that CMake or CTest runs at build or test time run under Wine.

# Qt's prefix from its package folder (<prefix>/lib/cmake/Qt6).
get_filename_component(VELMARO_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)

# The MinGW runtime of the posix thread model, as the compiler reports it.
set(VELMARO_MINGW_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    # libwinpthread lives in the sysroot, which the compiler does not search for DLLs.
    find_file(path_${dll} ${dll} PATHS /usr/${VELMARO_MINGW_TRIPLET}/lib NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(path "${path_${dll}}")
  endif()
  list(APPEND VELMARO_MINGW_RUNTIME "${path}")
endforeach()

set(VELMARO_WINDOWS_BIN ${PROJECT_BINARY_DIR}/bin)
# A list cannot pass through the command line as it is: "|" separates the files.
string(REPLACE ";" "|" runtime "${VELMARO_MINGW_RUNTIME}")
add_custom_target(velmaro_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -DQT_PREFIX=${VELMARO_QT_PREFIX} -DDEST=${VELMARO_WINDOWS_BIN}
          -DRUNTIME=${runtime} -P ${PROJECT_SOURCE_DIR}/cmake/deploy-windows-runtime.cmake
  COMMENT "Qt- und MinGW-Laufzeit nach bin/ kopieren" VERBATIM)

# Wine gets a prefix of its own in the build folder, so tests never see another prefix's
# registry or files.
set(VELMARO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
# Test discovery would otherwise start every test program under Wine while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
