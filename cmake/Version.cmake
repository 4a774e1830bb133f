# The file version a.b.c.build: a.b.c from the project's version, the build
# number from the repository (the count of commits), refreshed at every build.
set(ZEST_VERSION_HEADER_DIR ${CMAKE_BINARY_DIR}/generated)
set(ZEST_VERSION_HEADER ${ZEST_VERSION_HEADER_DIR}/ZestVersion.h)
add_custom_target(zest_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${ZEST_VERSION_HEADER}
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/StampVersion.cmake
  BYPRODUCTS ${ZEST_VERSION_HEADER}
  COMMENT "Stamping the file version"
  VERBATIM)
add_library(zest_version_header INTERFACE)
target_include_directories(zest_version_header INTERFACE ${ZEST_VERSION_HEADER_DIR})
add_dependencies(zest_version_header zest_version)
