# The Windows downloads, made by CPack from the Windows build
# (`cpack --config build-windows/CPackConfig.cmake`): Tessel-<version>-win64.zip,
# the two programs and a read-me to unpack anywhere, and
# Tessel-<version>-win64-setup.exe, an installer made with NSIS from
# NSIS.template.in. Like the Debian package, they take the tree as built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS TesselServer TesselClient RUNTIME DESTINATION .)
# Plain text as every Notepad reads it: UTF-8 with a byte order mark (in the
# source), CRLF line ends.
set(readme ${PROJECT_BINARY_DIR}/packaging/windows/README.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${readme} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${readme} DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Tessel)
set(CPACK_PACKAGE_VENDOR "Tessel developers")
set(CPACK_PACKAGE_FILE_NAME Tessel-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Our own installer script (NSIS.template.in) in place of CPack's.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
# The installer and uninstaller wear the server's icon, as the server's build
# makes it (platform/win32/Program.cmake).
get_target_property(server_dir TesselServer BINARY_DIR)
set(CPACK_TESSEL_ICON ${server_dir}/TesselServer.ico)
get_target_property(client_dir TesselClient BINARY_DIR)
set(CPACK_TESSEL_PROGRAMS ${server_dir}/TesselServer.exe ${client_dir}/TesselClient.exe)
# The installer's file name ends in -setup; both packages carry the same
# bytes of each program.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
include(CPack)
