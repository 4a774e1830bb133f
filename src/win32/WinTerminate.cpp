// What Zestwatch.exe prints when it ends through std::terminate (an exception
// that nothing caught): the C++ library's default handler of that name,
// without its demangler. That handler is the demangler's only user (45 KiB
// of the executable), and a program of the Windows subsystem seldom has a
// standard error to print to: the exception's type is printed as the
// compiler names it, which c++filt turns back into C++. This object is part
// of the executable itself, linked ahead of the C++ library, so the library's
// own member is never taken; the link map check names it if it ever is.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        std::fputs("terminate called after throwing an instance of '", stderr);
        std::fputs(type->name(), stderr);
        std::fputs("'\n", stderr);
        try {
            throw;
        } catch (const std::exception& error) {
            std::fputs("  what():  ", stderr);
            std::fputs(error.what(), stderr);
            std::fputs("\n", stderr);
        } catch (...) {
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
