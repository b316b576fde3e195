# Every test that opens a socket or starts a program runs in a fresh network
# namespace of its own: loopback only, port 8888 private to that test.
set(TESSEL_NETNS_RUN "${CMAKE_CURRENT_LIST_DIR}/../tests/netns-run" CACHE INTERNAL "")

# Test code is built lighter than the programs it tests: line tables only,
# enough for a sanitizer's or a debugger's backtrace. It cuts the compile time
# of a test file by a third; the code under test keeps the build's own flags.
# (GoogleTest's header precompiled saved more, but GCC 12 then warned of
# string appends out of bounds that are not, in two files.)
function(tessel_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-g1>")
endfunction()

# Every executable of tests labelled `threaded`, the selection of the
# ThreadSanitizer build: that build makes only these (CMakePresets.json).
add_custom_target(tessel_threaded_tests)

# A GoogleTest executable whose every test case runs in its own namespace.
# Under Wine (the windows preset) the whole executable is one test, run by
# tests/wine-run in a namespace, Wine prefix and wineserver of its own: a
# prefix's start costs seconds, too much for each case.
function(tessel_add_gtest target)
  tessel_test_code(${target})
  if("threaded" IN_LIST ARGN)
    add_dependencies(tessel_threaded_tests ${target})
  endif()
  if(WIN32)
    # Windows that Wine manages itself: without a window manager a managed
    # window's close waits 2 s (tests/wine-run).
    add_test(NAME ${target} COMMAND ${target})
    # COST: these take a minute or two each; ctest starts the costliest first.
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 ENVIRONMENT TESSEL_WINE_UNMANAGED=1
      COST 60 ${ARGN})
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
    tessel_test_code(${target})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A script or program run as one test inside its own namespace.
function(tessel_add_netns_test name)
  add_test(NAME ${name} COMMAND "${TESSEL_NETNS_RUN}" ${ARGN})
endfunction()
