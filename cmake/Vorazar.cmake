# Unity builds compile a few sources of a target as one translation unit: the headers and the
# templates they share are parsed and instantiated once per batch instead of once per source.
option(VORAZAR_UNITY_BUILD "Compile sources in small batches" ON)
set(VORAZAR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit")

set(vorazar_library_options -Wall -Wextra -Wno-missing-field-initializers -Werror=implicit-fallthrough)

function(vorazar_unity_build target)
  if(VORAZAR_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORAZAR_UNITY_BATCH_SIZE})
  endif()
endfunction()

# One static library per source folder: every .cpp beside the folder's CMakeLists.
# A folder without sources yet becomes an interface library, so dependants link it all the same.
function(vorazar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  # Folders are added bottom up, so a library of ours not defined yet lies above this one.
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^vorazar_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} links ${dep}, which lies above it (or is added after it in src/CMakeLists.txt)")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${vorazar_library_options})
    vorazar_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A test program's time limit; sanitized builds run several times slower and get four times it.
if(VORAZAR_SANITIZE)
  set(VORAZAR_TEST_TIMEOUT 1200)
else()
  set(VORAZAR_TEST_TIMEOUT 300)
endif()

# One GoogleTest executable per test folder: every *Test.cpp beside the folder's CMakeLists.
# GUI uses a QApplication (offscreen unless a display is set) in place of a QCoreApplication.
function(vorazar_test name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  add_executable(${name} ${sources})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vorazar_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vorazar_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  vorazar_unity_build(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VORAZAR_TEST_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

function(vorazar_benchmark name)
  # OWN_MAIN: the program has its own main (to print ratios after the run). WIDGETS_MAIN: the
  # shared main of the benchmarks that paint widgets offscreen.
  cmake_parse_arguments(ARG "OWN_MAIN;WIDGETS_MAIN" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  if(ARG_WIDGETS_MAIN)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/BenchWidgetsMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Widgets benchmark::benchmark)
  elseif(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  endif()
endfunction()
