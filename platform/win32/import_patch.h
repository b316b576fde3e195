// Points this executable's import of a system function at a replacement: how
// the tests see and bend the system calls of the code under test. Test
// binaries only; the programs never patch themselves.
#pragma once

// `dll` as the executable imports it (e.g. "user32.dll"); returns the
// function it pointed at, nullptr when the executable does not import it by
// name or the table cannot be written.
using ImportedFunction = void (*)();
ImportedFunction PatchImport(const char* dll, const char* function, ImportedFunction replacement);
