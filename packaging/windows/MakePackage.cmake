# Run at build time (cmake -P) after Zestwatch.exe is built: makes the
# installer or the zip named after the file version stamped into the program.
# Inputs: KIND (installer or zip), VERSION_HEADER, EXE, OUT_DIR; for the
# installer also MAKENSIS, SCRIPT, ICON and COPYRIGHT (the program's copyright
# line).
file(STRINGS ${VERSION_HEADER} line REGEX "#define ZEST_FILE_VERSION ")
if(NOT line MATCHES "\"([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)\"")
  message(FATAL_ERROR "no file version in ${VERSION_HEADER}")
endif()
set(version ${CMAKE_MATCH_1})

if(KIND STREQUAL "installer")
  set(out ${OUT_DIR}/Zestwatch-${version}-setup.exe)
  execute_process(COMMAND ${MAKENSIS} -V2 -DVERSION=${version} -DEXE=${EXE} -DICON=${ICON}
                          "-DCOPYRIGHT=${COPYRIGHT}" -DOUTFILE=${out} ${SCRIPT}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "makensis failed (${rc}) on ${SCRIPT}")
  endif()
elseif(KIND STREQUAL "zip")
  set(out ${OUT_DIR}/Zestwatch-${version}-win64.zip)
  # The archive holds Zestwatch.exe alone, at its top level.
  get_filename_component(exeDir ${EXE} DIRECTORY)
  get_filename_component(exeName ${EXE} NAME)
  file(REMOVE ${out})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${out} --format=zip -- ${exeName}
                  WORKING_DIRECTORY ${exeDir} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${out}")
  endif()
else()
  message(FATAL_ERROR "KIND must be installer or zip")
endif()
message(STATUS "Wrote ${out}")
