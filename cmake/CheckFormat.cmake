# Script mode: fails when a source file differs from what .clang-format makes
# of it. The test build depends on it, so unformatted code fails the tests.
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/interfaces/*.h ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/moduleapi/*.h ${SOURCE_DIR}/moduleapi/*.cpp
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp ${SOURCE_DIR}/modulehost/*.h ${SOURCE_DIR}/modulehost/*.cpp
  ${SOURCE_DIR}/eventlog/*.h ${SOURCE_DIR}/eventlog/*.cpp ${SOURCE_DIR}/panel/*.h ${SOURCE_DIR}/panel/*.cpp
  ${SOURCE_DIR}/ui/*.h ${SOURCE_DIR}/ui/*.cpp ${SOURCE_DIR}/update/*.h ${SOURCE_DIR}/update/*.cpp
  ${SOURCE_DIR}/modules/*.h ${SOURCE_DIR}/modules/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp
  ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp)
execute_process(
  COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE rc
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" lines "${out}")
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*" "" f "${line}")
    file(RELATIVE_PATH f ${SOURCE_DIR} ${f})
    list(APPEND files ${f})
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n  " text)
  message(FATAL_ERROR "These files differ from .clang-format (run clang-format -i on them):\n  ${text}")
endif()
