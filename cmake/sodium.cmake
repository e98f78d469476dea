# libsodium checks the Ed25519 signatures of downloaded updaters, on Linux (libsodium-dev) and
# on Windows (built into the dependency cache by scripts/build-windows-deps.sh).
find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_LIBRARY NAMES sodium libsodium REQUIRED)
add_library(Sodium::sodium UNKNOWN IMPORTED)
set_target_properties(Sodium::sodium PROPERTIES
  IMPORTED_LOCATION "${SODIUM_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${SODIUM_INCLUDE_DIR}")
if(WIN32)
  # The Windows build links the static library; without this the headers declare dllimports.
  set_property(TARGET Sodium::sodium APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
endif()
