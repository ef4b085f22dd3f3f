# Every folder under src/ is one static library made of the .cpp files it holds (not
# those of its sub-folders, which are libraries of their own), so adding a source file
# never means editing a list.
#
#   qb_library(NAME folder DEPS lib...)
# `folder` may be a path such as ui/mail; the library is then named qb_ui_mail.
function(qb_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target "qb_${ARG_NAME}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# A library of windows: Qt's meta-object compiler on, and every text crossing into Qt
# through the explicit code-page helpers (no implicit const char* <-> QString).
function(qb_ui_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  qb_library(NAME ${ARG_NAME} DEPS ${ARG_DEPS})
  string(REPLACE "/" "_" target "qb_${ARG_NAME}")
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  # With Ninja, the moc step reruns only when a file it knows of changes: a header added
  # later (found by the glob) would not be moc'd in an existing build folder, and its
  # class would fail to link. The step does watch the folder's configure dependencies,
  # so the list of headers becomes one, rewritten only when a header comes or goes.
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}/*.h)
  string(JOIN "\n" header_list ${headers})
  set(header_list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
  file(CONFIGURE OUTPUT ${header_list_file} CONTENT "${header_list}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header_list_file})
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# Every folder under tests/ is one GoogleTest executable: tests/rules is test_rules,
# tests/ui/mail is test_ui_mail.
#
#   qb_test(NAME folder DEPS lib... [QT] [FIXTURES fixture])
# QT: widget tests; the executable's main() creates the program's application object on
# Qt's offscreen platform (tests/support/ui).
function(qb_test)
  cmake_parse_arguments(ARG "QT" "NAME;FIXTURES" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target "test_${ARG_NAME}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE qb_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE qb_uitestsupport Qt6::Test)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  # The test paths are compiled into qb_testsupport (tests/support/TestPaths.h), so no
  # environment has to reach the tests: a list-valued ENVIRONMENT does not survive test
  # discovery.
  if(ARG_FIXTURES)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURES})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
