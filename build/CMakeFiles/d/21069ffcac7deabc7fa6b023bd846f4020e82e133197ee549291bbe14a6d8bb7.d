tools/samplegen/velmaro_samplegen_autogen/timestamp: \
  /work/main/tools/samplegen/CMakeLists.txt \
  /work/main/tools/samplegen/sampledata.cpp \
  /work/main/tools/samplegen/sampledata.h \
  /usr/bin/cmake
