# What Debian expects of a package beyond the programs and their menu entries:
# the copyright file, the changelog (changelog.gz: Tessel packages itself, a
# native package), a manual page for each program and AppStream metainfo, so
# software centres list both programs. `cmake --install` lays them out too.
set(debian_source ${CMAKE_CURRENT_LIST_DIR})
set(debian_build ${PROJECT_BINARY_DIR}/packaging/debian)
file(MAKE_DIRECTORY ${debian_build})
# Compressed as Debian wants them (gzip -9n: no name or time stamp inside, the
# same bytes every time); again whenever the source changes.
foreach(file changelog TesselServer.1 TesselClient.1)
  execute_process(COMMAND gzip -9n -c ${debian_source}/${file}
    OUTPUT_FILE ${debian_build}/${file}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${debian_source}/${file} failed: ${status}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_source}/${file})
endforeach()

# The package is "tessel" in lower case; CMAKE_INSTALL_DOCDIR would be Tessel.
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessel)
install(FILES ${debian_source}/copyright ${debian_build}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${debian_build}/TesselServer.1.gz ${debian_build}/TesselClient.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${debian_source}/org.example.tessel.server.metainfo.xml
  ${debian_source}/org.example.tessel.client.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${debian_source}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tessel)
