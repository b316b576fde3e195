# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()

# strip stamps each program with the time it ran (PE TimeDateStamp), so the
# zip's and the installer's copies would differ; with SOURCE_DATE_EPOCH it
# stamps the time of the build instead, the newer program's, unless the
# caller chose one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(built 0)
  foreach(program ${CPACK_TESSEL_PROGRAMS})
    file(TIMESTAMP ${program} time %s UTC)
    if(time GREATER built)
      set(built ${time})
    endif()
  endforeach()
  set(ENV{SOURCE_DATE_EPOCH} ${built})
endif()
