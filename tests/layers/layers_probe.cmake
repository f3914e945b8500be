# Each case writes a project of three folders (low, mid, high: high links mid, mid links low),
# gives one file one include and configures it. A refused case must fail naming the file,
# the include and the library; an accepted one must configure.
cmake_minimum_required(VERSION 3.25)

# name|file|include|refusal (empty: configure passes)
set(cases
    "linked_directly|mid/Mid.cpp|low/Low.h|"
    "linked_through_another|high/High.cpp|low/Low.h|"
    "wrong_way|low/Low.cpp|high/High.h|low/Low.cpp: #include \"high/High.h\" in probe_low: it belongs to probe_high, which probe_low does not link"
    "one_level_up|mid/Mid.cpp|high/High.h|mid/Mid.cpp: #include \"high/High.h\" in probe_mid: it belongs to probe_high, which probe_mid does not link"
    "header_of_no_library|mid/Mid.cpp|low/Stray.h|mid/Mid.cpp: #include \"low/Stray.h\" in probe_mid: no library of the program owns it")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 include)
  list(GET fields 3 refusal)
  set(src ${WORK}/${name}/src)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\nproject(layers_probe CXX)\n"
             "include(${LAYERS})\n"
             "tarvo_library(probe_low SOURCES low/Low.cpp)\n"
             "tarvo_library(probe_mid SOURCES mid/Mid.cpp USES probe_low)\n"
             "tarvo_library(probe_high SOURCES high/High.cpp USES probe_mid)\n"
             "tarvo_check_layers()\n")
  foreach(f low/Low mid/Mid high/High)
    file(WRITE ${src}/${f}.h "#pragma once\n")
    file(WRITE ${src}/${f}.cpp "#include \"${f}.h\"\n")
  endforeach()
  file(WRITE ${src}/low/Stray.h "#pragma once\n")
  file(APPEND ${src}/${file} "#include \"${include}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK}/${name}/build -G "${GENERATOR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(refusal STREQUAL "")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: configure failed, it should have passed:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${err}" "${refusal}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected the refusal \"${refusal}\" (exit ${rc}), got:\n${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) wrong")
endif()
