/*
 * Hands the command line to AfxWinMain, whose result becomes the exit code.
 */
#include "server_app.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
