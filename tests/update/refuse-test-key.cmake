# The test update key is never taken by accident: configuring without a release key fails at
# once with a message that says what to pass, and cpack refuses a build that has the test key.
#   cmake -DSOURCE_DIR=… -DWORK_DIR=… -DGENERATOR=… -DCXX=… [-DCPACK_CONFIG=…] -P refuse-test-key.cmake
set(test_key "${SOURCE_DIR}/tools/update-test-key/public.pem")
set(cases
  "ohne Schlüssel|Kein Schlüssel für Updates angegeben.*-DVELMARO_UPDATE_PUBLIC_KEY=/pfad/release.pem.*-DVELMARO_USE_TEST_UPDATE_KEY=ON"
  "Testschlüssel als Release-Schlüssel|-DVELMARO_UPDATE_PUBLIC_KEY=${test_key}|nennt den Testschlüssel"
  "fehlende Datei|-DVELMARO_UPDATE_PUBLIC_KEY=${WORK_DIR}/gibt-es-nicht.pem|gibt-es-nicht.pem.*existiert nicht")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 what)
  list(GET parts -1 expected)
  list(LENGTH parts count)
  set(extra)
  if(count EQUAL 3)
    list(GET parts 1 extra)
  endif()
  math(EXPR n "${n} + 1")
  set(build "${WORK_DIR}/configure-${n}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX}" -DVELMARO_BUILD_TESTS=OFF -DVELMARO_BUILD_BENCH=OFF
            -DVELMARO_BUILD_GUI=OFF ${extra}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  if(result EQUAL 0)
    message(FATAL_ERROR "${what}: die Konfiguration ist gelungen:\n${out}${err}")
  endif()
  if(NOT text MATCHES "${expected}")
    message(FATAL_ERROR "${what}: erwartet „${expected}“, erhalten:\n${out}${err}")
  endif()
  if(EXISTS "${build}/build.ninja" OR EXISTS "${build}/Makefile")
    message(FATAL_ERROR "${what}: trotz Fehler wurden Build-Dateien erzeugt")
  endif()
  file(REMOVE_RECURSE "${build}")
  message(STATUS "${what}: abgelehnt")
endforeach()

if(CPACK_CONFIG)
  set(packages "${WORK_DIR}/packages")
  file(REMOVE_RECURSE "${packages}")
  execute_process(COMMAND cpack -G DEB --config "${CPACK_CONFIG}" -B "${packages}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  if(result EQUAL 0 OR NOT text MATCHES "Testschlüssel für Updates.*kein Paket gebaut")
    message(FATAL_ERROR "cpack mit Testschlüssel: Status ${result}:\n${out}${err}")
  endif()
  file(GLOB debs "${packages}/*.deb")
  if(debs)
    message(FATAL_ERROR "cpack mit Testschlüssel hat ein Paket gebaut: ${debs}")
  endif()
  file(REMOVE_RECURSE "${packages}")
  message(STATUS "cpack mit Testschlüssel: abgelehnt")
endif()
