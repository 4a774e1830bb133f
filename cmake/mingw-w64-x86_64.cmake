# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread
# model: the win32 model has no std::thread or std::mutex) and runs the built
# programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEST_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEST_MINGW_TRIPLET}-windres)

# Only the cross toolchain's own tree is searched for headers, libraries and
# packages; the host's /usr/include never reaches the cross compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthread are
# linked in, so nothing but the system's DLLs is needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ZEST_WINE wine)
if(ZEST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEST_WINE})
endif()

# Every object in a section of its own, so that the linker's --gc-sections
# drops the data the program does not use. Functions share their file's
# section: on x64 every function's unwind entry is kept (the default linker
# script's KEEP(*(.pdata*))) and keeps the function, so a section of its own
# drops nothing and pads every function to 16 bytes. The small code model:
# the program is one image that imports only functions, so its data is reached
# directly rather than through a pointer to it (.refptr). No run-time type
# information: nothing asks a type its name or casts down (dynamic_cast,
# typeid), and what exceptions need of it the compiler still writes for the
# types thrown and caught; the names and descriptions of every polymorphic
# class (10 KiB) are left out.
set(CMAKE_C_FLAGS_INIT "-fdata-sections -mcmodel=small")
set(CMAKE_CXX_FLAGS_INIT "-fdata-sections -mcmodel=small -fno-rtti")
# A release is optimised for size, before speed: a tray utility, whose one
# executable is downloaded. (Set as the cache's value: the platform's -O3
# would follow an _INIT value and win.)
set(CMAKE_C_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "Flags of a release build")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "Flags of a release build")
