tests/files/files_tests_autogen/timestamp: \
  /work/main/tests/files/CMakeLists.txt \
  /work/main/tests/files/test_csvexport.cpp \
  /work/main/tests/files/test_declarationfile.cpp \
  /work/main/tests/files/test_extended80.cpp \
  /usr/bin/cmake
