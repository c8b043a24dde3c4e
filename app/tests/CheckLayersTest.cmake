# Runs the layer check on small planted app folders: one that keeps the layers, and ones with a
# single fault each, which the check must name.
# Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.16)

# A tree that keeps the layers: each layer includes its own and lower headers; the tests below a
# layer and the app's own tests folder may include anything; sub-folders of one folder include
# each other one way only.
set(base
  "core/Store.h=#include <QString>"
  "core/Store.cpp=#include \"Store.h\""
  "core/tests/StoreTest.cpp=#include \"Router.h\"\n#include \"MainWindow.h\""
  "core/fuzz/StoreFuzzer.cpp=#include \"Router.h\""
  "bus/Router.h=#include \"Store.h\""
  "bus/Router.cpp=#include \"Router.h\"\n#include \"core/Store.h\""
  "bus/login/Login.h=#include \"Router.h\"\n#include \"Store.h\""
  "bus/live/Live.h=#include \"Login.h\""
  "bus/live/Live.cpp=#include \"Live.h\"\n#include \"Router.h\""
  "bus/playback/Play.h=#include \"Live.h\""
  "bus/login/tests/LoginTest.cpp=#include \"Live.h\"\n#include \"Tree.h\""
  "widgets/Tree.h=#include \"Router.h\""
  "mainwindow/MainWindow.h=#include \"Tree.h\"\n#include \"AlarmPage.h\""
  "alarm/AlarmPage.h=#include \"Tree.h\"\n#include \"MainWindow.h\""
  "business/emap/Map.cpp=#include \"AlarmPage.h\"\n#include \"Store.h\""
  "management/Users.cpp=#include \"MainWindow.h\""
  "playback/Player.cpp=#include \"Tree.h\""
  "Startup.h=#include \"MainWindow.h\""
  "tests/TestMain.cpp=#include \"Startup.h\"")

# Each case: name | the file it adds to the tree (path=text) | the result: "kept" or a
# regular expression the check's complaint matches.
set(cases
  "clean||kept"
  "core includes the bus|core/Planted.cpp=#include \"Router.h\"|core/Planted.cpp includes Router.h, a header of bus, above core"
  "core header includes a page|core/Planted.h=#include \"alarm/AlarmPage.h\"|core/Planted.h includes alarm/AlarmPage.h, a header of pages, above core"
  "bus includes a widget|bus/Planted.cpp=#include \"Tree.h\"|bus/Planted.cpp includes Tree.h, a header of widgets, above bus"
  "a bus sub-folder includes a widget|bus/live/Planted.cpp=#include \"Tree.h\"|bus/live/Planted.cpp includes Tree.h, a header of widgets, above bus"
  "two sub-folders in a circle|bus/login/Planted.cpp=#include \"Live.h\"|bus/live and bus/login include each other \\(in a circle\\)"
  "a circle through a third sub-folder|bus/login/Planted.cpp=#include \"Play.h\"|bus/live and bus/login include each other \\(in a circle\\)"
  "widgets include the main window|widgets/Planted.cpp=#include \"MainWindow.h\"|widgets/Planted.cpp includes MainWindow.h, a header of pages, above widgets"
  "a page subfolder includes the entry|business/tvwall/Planted.cpp=#include \"Startup.h\"|business/tvwall/Planted.cpp includes Startup.h, a header of entry, above pages"
  "a folder in no layer|extra/Planted.cpp=#include \"Store.h\"|extra is in no layer")

set(failed "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(LENGTH fields count)
  list(GET fields 0 name)
  set(added "")
  if(count EQUAL 3)
    list(GET fields 1 added)
    list(GET fields 2 expected)
  else()
    list(GET fields 1 expected)
  endif()
  set(tree "${WORK}/case${index}")
  math(EXPR index "${index} + 1")
  file(REMOVE_RECURSE "${tree}")
  foreach(entry IN LISTS base added)
    string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1" path "${entry}")
    string(REGEX REPLACE "^([^=]+)=(.*)$" "\\2" text "${entry}")
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${tree}/${path}" "${text}\n")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DAPP_DIR=${tree} -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages; fold the lines back together.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
  if(expected STREQUAL "kept")
    if(NOT result EQUAL 0 OR NOT said MATCHES "layers kept")
      list(APPEND failed "${name}: expected the layers kept, got (${result}) ${said}")
    endif()
  elseif(result EQUAL 0 OR NOT said MATCHES "${expected}")
    list(APPEND failed "${name}: expected a complaint '${expected}', got (${result}) ${said}")
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${index} planted trees judged as expected")
