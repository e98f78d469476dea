# Copies the Qt DLLs, Qt's plug-ins and the MinGW runtime into DEST (cmake -P).
file(MAKE_DIRECTORY ${DEST})
foreach(module Core Gui Network Widgets PrintSupport Test)
  file(COPY ${QT_PREFIX}/bin/Qt6${module}.dll DESTINATION ${DEST})
endforeach()
string(REPLACE "|" ";" runtime "${RUNTIME}")
file(COPY ${runtime} DESTINATION ${DEST})
# Plug-ins go into folders beside the programs, where Qt looks first.
foreach(kind platforms styles tls imageformats printsupport)
  if(EXISTS ${QT_PREFIX}/plugins/${kind})
    file(COPY ${QT_PREFIX}/plugins/${kind} DESTINATION ${DEST} FILES_MATCHING PATTERN "*.dll")
  endif()
endforeach()
# Qt's own texts in German (the .qm files are the same on every system), and a qt.conf that
# makes Qt look for plug-ins and translations beside the program wherever it is installed.
if(EXISTS /usr/share/qt6/translations/qtbase_de.qm)
  file(COPY /usr/share/qt6/translations/qtbase_de.qm DESTINATION ${DEST}/translations)
endif()
file(WRITE ${DEST}/qt.conf.new "[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n")
file(COPY_FILE ${DEST}/qt.conf.new ${DEST}/qt.conf ONLY_IF_DIFFERENT)
file(REMOVE ${DEST}/qt.conf.new)
