# Every test that opens a socket or starts a program runs in a fresh network
# namespace of its own: loopback only, port 8888 private to that test.
set(TESSEL_NETNS_RUN "${CMAKE_CURRENT_LIST_DIR}/../tests/netns-run" CACHE INTERNAL "")

# A GoogleTest executable whose every test case runs in its own namespace.
function(tessel_add_gtest target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${TESSEL_NETNS_RUN}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 ${ARGN})
endfunction()

# A script or program run as one test inside its own namespace.
function(tessel_add_netns_test name)
  add_test(NAME ${name} COMMAND "${TESSEL_NETNS_RUN}" ${ARGN})
endfunction()
