#pragma once

namespace VarneskTest {

// For a program that a test starts and that can only report through its exit: a crash
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes the signal and the call stack to stderr
// before the process dies of it as it would have. Frames of the executable show as
// "(+0xoffset)": `addr2line -e <executable> 0xoffset` names them.
void InstallCrashTrace();

} // namespace VarneskTest
