// The programs' entry point, as MFC supplies it: the application object is
// a global of the program, so the entry point only starts the framework.
#include "app.h"
#include "windows_sdk.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return AfxWinMain(__argc, __argv); }
