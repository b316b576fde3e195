# Optimised Linux builds carry the hardening Debian builds its own packages
# with (what dpkg-buildflags gives on Debian 12 with hardening=+all): checked
# libc calls, stack protector, format checks, relocations read-only and bound
# at start-up. Written out rather than asked of dpkg-buildflags, so a build
# does not change with the caller's environment.
# Sanitizer and fuzz builds go without: they check memory themselves, and the
# fortified calls would stop on a fault before the sanitizer can report it.
# Unoptimised builds too: _FORTIFY_SOURCE needs the optimiser.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TESSEL_SANITIZE STREQUAL "" AND NOT TESSEL_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-D_FORTIFY_SOURCE=2;-Wdate-time;-fstack-protector-strong;-Wformat;-Werror=format-security>")
  add_link_options("$<${optimised}:LINKER:-z,relro;LINKER:-z,now>")
endif()
