# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "src/CMakeFiles/velmaro_core_autogen.dir/AutogenUsed.txt"
  "src/CMakeFiles/velmaro_core_autogen.dir/ParseCache.txt"
  "src/cli/CMakeFiles/velmaro-cli_autogen.dir/AutogenUsed.txt"
  "src/cli/CMakeFiles/velmaro-cli_autogen.dir/ParseCache.txt"
  "src/cli/velmaro-cli_autogen"
  "src/velmaro_core_autogen"
  "tests/files/CMakeFiles/files_tests_autogen.dir/AutogenUsed.txt"
  "tests/files/CMakeFiles/files_tests_autogen.dir/ParseCache.txt"
  "tests/files/files_tests_autogen"
  "tools/samplegen/CMakeFiles/velmaro-samplegen_autogen.dir/AutogenUsed.txt"
  "tools/samplegen/CMakeFiles/velmaro-samplegen_autogen.dir/ParseCache.txt"
  "tools/samplegen/CMakeFiles/velmaro_samplegen_autogen.dir/AutogenUsed.txt"
  "tools/samplegen/CMakeFiles/velmaro_samplegen_autogen.dir/ParseCache.txt"
  "tools/samplegen/velmaro-samplegen_autogen"
  "tools/samplegen/velmaro_samplegen_autogen"
  )
endif()
