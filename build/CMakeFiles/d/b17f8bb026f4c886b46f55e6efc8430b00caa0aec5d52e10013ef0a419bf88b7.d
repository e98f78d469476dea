tools/samplegen/velmaro-samplegen_autogen/timestamp: \
  /work/main/tools/samplegen/CMakeLists.txt \
  /work/main/tools/samplegen/main.cpp \
  /usr/bin/cmake
