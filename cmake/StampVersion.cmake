# Run at build time (cmake -P): writes OUT, a header with the four-part file
# version, only when it changed, so that every build from a different commit
# carries a different build number without needless rebuilds.
# Inputs: SOURCE_DIR, OUT, VERSION (major.minor.release).
set(build 0)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-list --count HEAD
                  OUTPUT_VARIABLE count RESULT_VARIABLE rc ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(build ${count})
  endif()
endif()
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 release)
set(content "// Generated at build time; do not edit.
#define ZEST_FILE_VERSION \"${VERSION}.${build}\"
#define ZEST_VERSION_MAJOR ${major}
#define ZEST_VERSION_MINOR ${minor}
#define ZEST_VERSION_RELEASE ${release}
#define ZEST_VERSION_BUILD ${build}
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
