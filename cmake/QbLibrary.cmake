# Every folder under src/ is one static library made of the .cpp files it holds, so
# adding a source file never means editing a list.
#
#   qb_library(NAME folder DEPS lib... [QT])
function(qb_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    add_library(qb_${ARG_NAME} INTERFACE)
    target_include_directories(qb_${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qb_${ARG_NAME} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(qb_${ARG_NAME} STATIC ${sources})
  target_include_directories(qb_${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qb_${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# Every folder under tests/ is one GoogleTest executable named test_<folder>.
#
#   qb_test(NAME folder DEPS lib... [OWN_MAIN] [FIXTURES fixture])
# OWN_MAIN: the folder has its own main() (for instance one that creates a QApplication).
function(qb_test)
  cmake_parse_arguments(ARG "OWN_MAIN" "NAME;FIXTURES" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${ARG_NAME} ${sources})
  target_link_libraries(test_${ARG_NAME} PRIVATE qb_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(test_${ARG_NAME} PRIVATE GTest::gtest_main)
  endif()
  # The test paths are compiled into qb_testsupport (tests/support/TestPaths.h), so no
  # environment has to reach the tests: a list-valued ENVIRONMENT does not survive test
  # discovery.
  if(ARG_FIXTURES)
    gtest_discover_tests(test_${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURES})
  else()
    gtest_discover_tests(test_${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
