#pragma once

namespace forge {

// A Windows GUI program gets no console: started from a command prompt, what
// it writes to standard output and standard error goes nowhere unless the
// prompt redirected it. The command line calls this before it writes
// anything: each of the two streams that is not redirected to a file or a
// pipe is sent to the console of the process that started the program, when
// that process has one. Redirected streams are left as they are.
//
// Both the C streams (stdout, stderr, and std::cout and std::cerr over them)
// and the process's standard handles are pointed at the console. The exit
// status reaches a caller that waits for the program (a batch file,
// `start /wait`, a script); an interactive prompt does not wait for a GUI
// program, and runs the console program forgebench.com instead, which starts
// forgebench.exe and waits for it.
//
// Returns whether both streams lead somewhere. Does nothing and returns true
// on other platforms.
bool attachParentConsole();

} // namespace forge
