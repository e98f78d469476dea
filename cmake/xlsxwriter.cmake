# libxlsxwriter writes the Excel export, on Linux (libxlsxwriter-dev) and on Windows (built as
# a static library into the dependency cache by scripts/build-windows-deps.sh).
find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h)
find_library(XLSXWRITER_LIBRARY NAMES xlsxwriter libxlsxwriter)
if(NOT XLSXWRITER_INCLUDE_DIR OR NOT XLSXWRITER_LIBRARY)
  message(FATAL_ERROR
    "libxlsxwriter fehlt (für den Excel-Export). Unter Debian: scripts/install-deps.sh "
    "(Paket libxlsxwriter-dev); für Windows: scripts/build-windows-deps.sh.")
endif()
add_library(XlsxWriter::xlsxwriter UNKNOWN IMPORTED)
set_target_properties(XlsxWriter::xlsxwriter PROPERTIES
  IMPORTED_LOCATION "${XLSXWRITER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${XLSXWRITER_INCLUDE_DIR}")
if(WIN32)
  # The static library brings its own zip code but needs zlib.
  find_package(ZLIB REQUIRED)
  set_property(TARGET XlsxWriter::xlsxwriter APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
