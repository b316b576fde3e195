# What `cmake --install` puts beside the two programs (their desktop entries
# and icons; on Linux also what debian/ adds), and the Debian package CPack
# builds from it.
include(GNUInstallDirs)
# Installing and packaging take the tree as built: they never start a build
# of their own (the package test runs while other tests use the build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessel-server.desktop ${CMAKE_CURRENT_LIST_DIR}/tessel-client.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/server/resources/icons/133-${size}.png
    DESTINATION ${icon_dir} RENAME tessel-server.png)
  install(FILES ${PROJECT_SOURCE_DIR}/client/resources/icons/131-${size}.png
    DESTINATION ${icon_dir} RENAME tessel-client.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_CONTACT "Tessel developers <tessel-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small voting system for a local network")
set(CPACK_PACKAGE_DESCRIPTION "The organiser runs TesselServer: it keeps the voting items, shows its
address and how many voters are connected, and runs voting rounds. Each
voter runs TesselClient, connects to the server over TCP port 8888, votes
once per round and sees the results.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# tessel_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The Qt libraries come from the programs' own links; Qt finds its window
# system plugin, the Chinese texts and emoji in item names their fonts only at
# run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk, fonts-noto-color-emoji")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(${CMAKE_CURRENT_LIST_DIR}/debian/Debian.cmake)
endif()
include(CPack)
