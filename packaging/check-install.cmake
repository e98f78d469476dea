# Installs the build into a temporary DESTDIR and checks the layout. Run by CTest:
#   cmake -DBUILD_DIR=<build> -DOUT=<scratch folder> -DGUI=ON|OFF -P check-install.cmake
file(REMOVE_RECURSE "${OUT}")
set(ENV{DESTDIR} "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(root "${OUT}/usr")
set(expected bin/velmaro-cli share/velmaro/options.xml)
if(GUI)
  list(APPEND expected bin/velmaro share/applications/velmaro.desktop
       share/mime/packages/velmaro.xml share/metainfo/de.dravon.velmaro.metainfo.xml
       share/icons/hicolor/scalable/apps/velmaro.svg share/doc/velmaro/Handbuch.html)
  foreach(library Qt pugixml libxlsxwriter libsodium zlib)
    list(APPEND expected share/doc/velmaro/Lizenzen/${library}.txt)
  endforeach()
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/velmaro.png)
  endforeach()
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "missing after install: /usr/${f}")
  endif()
endforeach()

function(run_tool tool)
  find_program(tool_${tool} ${tool})
  if(NOT tool_${tool})
    message(FATAL_ERROR "${tool} not found (scripts/install-deps.sh installs it)")
  endif()
  execute_process(COMMAND ${tool_${tool}} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${ARGN} failed:\n${out}")
  endif()
endfunction()

if(GUI)
  run_tool(desktop-file-validate "${root}/share/applications/velmaro.desktop")
  run_tool(appstreamcli validate --no-net --pedantic
           "${root}/share/metainfo/de.dravon.velmaro.metainfo.xml")
  # The installed MIME package must give the same type as the registration at start.
  run_tool(update-mime-database "${root}/share/mime")
  file(READ "${root}/share/mime/globs2" globs)
  string(FIND "${globs}" "application/x-velmaro:*.vrq:cs" at)
  if(at LESS 0)
    message(FATAL_ERROR "the installed MIME package does not map *.vrq:\n${globs}")
  endif()
endif()
