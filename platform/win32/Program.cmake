# tessel_windows_program(<target> <icon id> <icon folder> <description>):
# the program's resources (icon from the PNGs of <icon folder>, the manifest,
# version information) through windres, the framework's entry point, and a
# GUI program with the wide-character entry, linked statically.
function(tessel_windows_program target iconId iconFolder description)
  set(ico ${CMAKE_CURRENT_BINARY_DIR}/${target}.ico)
  set(pngs)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND pngs ${iconFolder}/${iconId}-${size}.png)
  endforeach()
  find_program(TESSEL_CONVERT convert REQUIRED)
  add_custom_command(OUTPUT ${ico} COMMAND ${TESSEL_CONVERT} ${pngs} ${ico} DEPENDS ${pngs}
    COMMENT "Icon ${iconId} of ${target}")
  set(TESSEL_RC_NAME ${target})
  set(TESSEL_RC_ICON_ID ${iconId})
  set(TESSEL_RC_ICON ${ico})
  set(TESSEL_RC_MANIFEST ${TESSEL_PLATFORM_WIN32_DIR}/program.manifest)
  set(TESSEL_RC_DESCRIPTION ${description})
  configure_file(${TESSEL_PLATFORM_WIN32_DIR}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ico};${TESSEL_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  target_link_libraries(${target} PRIVATE tessel_platform_entry)
  target_link_options(${target} PRIVATE -municode -mwindows)
endfunction()
