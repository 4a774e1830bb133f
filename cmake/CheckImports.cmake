# Prints an executable's size and the DLLs it imports, and fails when one of
# them is not part of Windows itself (the program ships as one file) or when
# it is larger than MAX_KIB (if given).
# Given NM and the program's own LIBRARIES (a ;-list of archives), also fails
# when their code refers to the library code that the link leaves out (the
# char-text conversions of std::filesystem::path and the locale facets behind
# them; src/win32/CMakeLists.txt): that code would then run.
# Usage: cmake -DOBJDUMP=<objdump> -DEXE=<file.exe> [-DMAX_KIB=<n>]
#        [-DNM=<nm> -DLIBRARIES=<a;b>] -P CheckImports.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var OBJDUMP EXE)
  if(NOT ${var})
    message(FATAL_ERROR "CheckImports: ${var} is not set")
  endif()
endforeach()
execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CheckImports: ${OBJDUMP} cannot read ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "CheckImports: no imports found in ${EXE}")
endif()
# What every Windows installation has.
set(system advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi
  user32 uxtheme version winmm ws2_32 powrprof wtsapi32)
set(foreign "")
set(dlls "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  list(APPEND dlls "${dll}")
  string(TOLOWER "${dll}" lower)
  string(REGEX REPLACE "\\.dll$" "" lower "${lower}")
  if(NOT lower IN_LIST system AND NOT lower MATCHES "^api-ms-win-")
    list(APPEND foreign "${dll}")
  endif()
endforeach()
file(SIZE "${EXE}" size)
math(EXPR kib "${size} / 1024")
list(JOIN dlls ", " shown)
message(STATUS "${EXE}: ${size} bytes (${kib} KiB); imports ${shown}")
if(foreign)
  list(JOIN foreign ", " shown)
  message(FATAL_ERROR "CheckImports: ${EXE} needs DLLs that Windows does not have: ${shown}")
endif()
if(MAX_KIB)
  math(EXPR maxSize "${MAX_KIB} * 1024")
  if(size GREATER maxSize)
    message(FATAL_ERROR "CheckImports: ${EXE} is ${kib} KiB, more than ${MAX_KIB} KiB")
  endif()
endif()
if(NM AND LIBRARIES)
  foreach(library IN LISTS LIBRARIES)
    execute_process(COMMAND "${NM}" "${library}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "CheckImports: ${NM} cannot read ${library}")
    endif()
    # codecvt, locale, path::_S_convert/_S_convert_loc, u8string, string(),
    # filesystem_error, u8path, by their mangled names.
    string(REGEX MATCHALL "[^\n]*(codecvt|St6locale|4path10_S_convert|4path14_S_convert_loc|4path8u8string|4path6string|16filesystem_error|6u8path)[^\n]*"
           uses "${symbols}")
    if(uses)
      list(JOIN uses "\n" shown)
      message(FATAL_ERROR "CheckImports: ${library} uses library code that Zestwatch.exe "
                          "leaves out:\n${shown}")
    endif()
  endforeach()
endif()
