# Sourced (sh or bash) by the harnesses of the tests that run programs: the
# window titles and file names are Chinese, and xdotool, the tools and Wine
# (its Unix file names) handle them only with UTF-8 characters. A login
# without LANG has POSIX, where no window was ever found. The character type
# only; the screen reader's desktops (tests/e2e/orca.sh) take it away again,
# as Orca speaks the character type's language.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  unset LC_ALL
  LC_CTYPE=C.UTF-8
  export LC_CTYPE
fi
