# Fails when a link took in a member of the C++ library that the Windows size
# budget leaves out (docs/ARCHITECTURE.md, "Windows size rules"), naming the
# chain of references that pulled it in, and removes the program so that the
# next build links it again. Reads the map's "Archive member included to
# satisfy reference by file (symbol)" section, in which the linker names, for
# every archive member it took, the file and the symbol that made it do so.
# Fails too when the program imports data from a DLL (see the end).
# Usage: cmake -DMAP=<file.map> [-DEXE=<file.exe>] -P CheckLinkMap.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT MAP)
  message(FATAL_ERROR "CheckLinkMap: MAP is not set")
endif()
# The C++ library's members left out, by the object file's name: the locale
# and its facets, the codecvt conversions, the stream classes and their
# instantiations, std::filesystem, std::regex, the floating-point
# conversions of to_chars/from_chars, and the library's verbose terminate
# handler with the demangler it brings (src/win32/WinTerminate.cpp).
set(excluded
  "locale" "localename" "_members" "ctype" "shim_facets" "codecvt"
  "ios" "istream" "ostream" "sstream" "fstream" "streambuf" "string-io-inst" "globals_io"
  "basic_file" "strstream" "complex_io"
  "fs_path" "fs_ops" "fs_dir" "regex" "floating_to_chars" "floating_from_chars" "cp-demangle"
  "vterminate")
list(JOIN excluded "|" excludedPattern)
set(excludedPattern "libstdc\\+\\+\\.a\\((.*(${excludedPattern}).*\\.o)\\)$")

file(STRINGS "${MAP}" lines)
set(inSection FALSE)
set(member "")
set(members "")
foreach(line IN LISTS lines)
  if(line STREQUAL "Archive member included to satisfy reference by file (symbol)")
    set(inSection TRUE)
    continue()
  endif()
  if(NOT inSection)
    continue()
  endif()
  # The section ends at the next heading.
  if(line MATCHES "^(Discarded input sections|Allocating common symbols|Memory map)")
    break()
  endif()
  if(line STREQUAL "")
    continue()
  endif()
  # "member" on a line of its own, then "    referrer (symbol)"; a member
  # with a short name shares its line with the referrer.
  if(line MATCHES "^([^ \t]+\\))[ \t]+(.+)$")
    set(member "${CMAKE_MATCH_1}")
    set(referrer "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^([^ \t]+\\))$")
    set(member "${CMAKE_MATCH_1}")
    continue()
  elseif(line MATCHES "^[ \t]+(.+)$" AND member)
    set(referrer "${CMAKE_MATCH_1}")
  else()
    continue()
  endif()
  # Files by their own names ("libstdc++.a(fs_path.o)"), without folders.
  string(REGEX REPLACE "^.*/" "" shortMember "${member}")
  set(referrerFile "")
  set(symbol "${referrer}")
  if(referrer MATCHES "^([^ (][^ ]*) (\\(.*)$")
    set(symbol "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^.*/" "" referrerFile "${CMAKE_MATCH_1}")
  endif()
  string(MD5 key "${shortMember}")
  string(STRIP "${referrerFile} ${symbol}" pulledBy_${key})
  set(referrerFile_${key} "${referrerFile}")
  list(APPEND members "${shortMember}")
  set(member "")
endforeach()
if(NOT inSection)
  message(FATAL_ERROR "CheckLinkMap: ${MAP} has no archive member section")
endif()

set(report "")
foreach(shortMember IN LISTS members)
  if(NOT shortMember MATCHES "${excludedPattern}")
    continue()
  endif()
  # Up the chain: each member was taken for a reference of the file before it.
  set(chain "  ${shortMember}")
  set(current "${shortMember}")
  foreach(step RANGE 30)
    string(MD5 key "${current}")
    if(NOT DEFINED pulledBy_${key})
      break()
    endif()
    string(APPEND chain "\n    <- ${pulledBy_${key}}")
    set(current "${referrerFile_${key}}")
  endforeach()
  string(APPEND report "${chain}\n")
endforeach()
if(report)
  if(EXE)
    file(REMOVE "${EXE}")
  endif()
  message(FATAL_ERROR "CheckLinkMap: the link took in library code that the size budget "
                      "leaves out (member <- the file and symbol that pulled it in):\n${report}")
endif()
# The program is built with the small code model (cmake/mingw-w64-x86_64.cmake),
# which reaches data directly, within 2 GiB of the code: data imported from a
# DLL, which the runtime patches in at start (a pseudo-relocation), may lie
# beyond that.
file(STRINGS "${MAP}" psrelocs REGEX "__rt_psrelocs_size = ")
if(psrelocs MATCHES "^[ \t]*0x([0-9a-f]+)[ \t]")
  set(psrelocsSize "${CMAKE_MATCH_1}")
  if(NOT psrelocsSize MATCHES "^0+$")
    if(EXE)
      file(REMOVE "${EXE}")
    endif()
    message(FATAL_ERROR "CheckLinkMap: the program imports data from a DLL (0x${psrelocsSize} "
                        "bytes of runtime pseudo-relocations), which the small code model may "
                        "not reach: import functions only, or declare the data __declspec(dllimport)")
  endif()
endif()
