// A fatal path ends the program with exit code 0 (AfxExitProcess), which
// would count as a pass although GoogleTest never judged the test. Each test
// main hooks the program's end and asks this guard whether to fail it.
#pragma once

namespace test_exit_guard {

// GoogleTest has judged every test: the program may end as it likes.
void Finished();
// True, after telling why on stderr, when the program ends before that.
bool EndedInsideATest();

}  // namespace test_exit_guard
