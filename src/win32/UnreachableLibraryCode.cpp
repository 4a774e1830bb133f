// The stand-in for the parts of the C++ library that Zestwatch.exe leaves out
// of its link (see the link options in CMakeLists.txt): only library code that
// the program never calls refers to it.
#include "win32/WinApi.h"

extern "C" [[noreturn]] void ZestUnreachableLibraryCode() {
    FatalAppExitW(0, L"Zestwatch: a part of the C++ library left out of the program was called.");
    ExitProcess(3);
}
