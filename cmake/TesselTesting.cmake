# Every test that opens a socket or starts a program runs in a fresh network
# namespace of its own: loopback only, port 8888 private to that test.
set(TESSEL_NETNS_RUN "${CMAKE_CURRENT_LIST_DIR}/../tests/netns-run" CACHE INTERNAL "")

# A GoogleTest executable whose every test case runs in its own namespace.
# Under Wine (the windows preset) the whole executable is one test, run by
# tests/wine-run in a namespace, Wine prefix and wineserver of its own: a
# prefix's start costs seconds, too much for each case.
function(tessel_add_gtest target)
  if(WIN32)
    # Windows that Wine manages itself: without a window manager a managed
    # window's close waits 2 s (tests/wine-run).
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 ENVIRONMENT TESSEL_WINE_UNMANAGED=1
      ${ARGN})
    return()
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TESSEL_NETNS_RUN}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 ${ARGN})
endfunction()

# A GoogleTest executable that opens no socket: its cases run as they are
# (under Wine, through tests/wine-run all the same).
function(tessel_add_plain_gtest target)
  if(WIN32)
    tessel_add_gtest(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A script or program run as one test inside its own namespace.
function(tessel_add_netns_test name)
  add_test(NAME ${name} COMMAND "${TESSEL_NETNS_RUN}" ${ARGN})
endfunction()
