# Checks the layers of the client: core < bus < widgets < main window and pages. A file of a layer
# (its tests and fuzz targets aside) includes no header of a layer above it.
# Run as: cmake -DAPP_DIR=<app folder> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.16)
# Each rule: a layer, then the folders above it; "." stands for the program's entry at the top of
# app/ (its own files only).
set(pages "playback,management,business")
set(rules
  "core:widgets,mainwindow,${pages},."
  "bus:widgets,mainwindow,${pages},."
  "widgets:mainwindow,${pages},."
  "mainwindow:."
  "playback:."
  "management:."
  "business:.")

set(failures "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "[:,]" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(REMOVE_AT parts 0)
  set(above "")
  foreach(folder IN LISTS parts)
    if(folder STREQUAL ".")
      file(GLOB headers RELATIVE "${APP_DIR}" "${APP_DIR}/*.h")
    else()
      file(GLOB_RECURSE headers RELATIVE "${APP_DIR}/${folder}" "${APP_DIR}/${folder}/*.h")
    endif()
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      list(APPEND above "${name}")
    endforeach()
  endforeach()
  file(GLOB sources "${APP_DIR}/${layer}/*.h" "${APP_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" included "${line}")
      get_filename_component(name "${included}" NAME)
      if(name IN_LIST above)
        file(RELATIVE_PATH where "${APP_DIR}" "${source}")
        list(APPEND failures "${where} includes ${included}, a header of a layer above ${layer}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layers kept")
