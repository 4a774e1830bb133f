# Third-party code for a cross build, where the host's packages cannot be used:
# nlohmann/json from a folder that holds nothing but its headers, and
# GoogleTest built from source with the cross compiler.

# nlohmann/json is header-only. Its headers are copied into the build tree so
# that the include path given to the cross compiler holds nothing else.
set(ZEST_NLOHMANN_INCLUDE_DIR /usr/include CACHE PATH
    "Folder whose nlohmann/ subfolder holds the nlohmann/json headers")
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(zestJsonHeaders ${ZEST_NLOHMANN_INCLUDE_DIR}/nlohmann)
  if(NOT EXISTS ${zestJsonHeaders}/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers not found in ${zestJsonHeaders} "
                        "(set ZEST_NLOHMANN_INCLUDE_DIR)")
  endif()
  set(zestThirdPartyInclude ${CMAKE_BINARY_DIR}/thirdparty/include)
  file(COPY ${zestJsonHeaders} DESTINATION ${zestThirdPartyInclude})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${zestThirdPartyInclude})
endif()

if(ZEST_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(ZEST_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  if(NOT EXISTS ${ZEST_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${ZEST_GOOGLETEST_SOURCE_DIR} "
                        "(Debian package googletest, or set ZEST_GOOGLETEST_SOURCE_DIR)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # GoogleTest's own sources are not held to this project's warning flags.
  set(zestSavedOptions "")
  get_directory_property(zestSavedOptions COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${ZEST_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zestSavedOptions}")
endif()

# Tests run under Wine in a prefix of their own inside the build tree, with
# Wine's diagnostics off.
set(ZEST_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the tests")
set(ZEST_EMULATOR_ENVIRONMENT "WINEPREFIX=${ZEST_WINEPREFIX};WINEDEBUG=-all")
