# Checks the layers of the client: core < bus < widgets < main window and pages < the program's
# entry. A file of a layer includes no header of a layer above it; files of one layer may include
# each other. Every folder of the app folder belongs to a layer, apart from the folders of tests;
# the tests and fuzz targets below a layer's folder are left out too.
# Run as: cmake -DAPP_DIR=<app folder> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.16)

# The layers from the bottom up, each with its folders; "." stands for the program's entry at the
# top of the app folder (its own files only).
set(layers
  "core:core"
  "bus:bus"
  "widgets:widgets"
  "pages:mainwindow,alarm,business,management,playback"
  "entry:.")
# Folders of the app folder that hold only tests and this check.
set(aside tests)
# Folders below a layer's folder that are not part of it.
set(skipped tests fuzz)

if(NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR "no app folder at '${APP_DIR}'")
endif()

# The files of a folder with the given endings, the skipped folders below it left out.
function(layer_files folder out)
  set(patterns "")
  foreach(ending IN LISTS ARGN)
    if(folder STREQUAL ".")
      list(APPEND patterns "${APP_DIR}/*.${ending}")
    else()
      list(APPEND patterns "${APP_DIR}/${folder}/*.${ending}")
    endif()
  endforeach()
  if(folder STREQUAL ".")
    file(GLOB files ${patterns})
  else()
    file(GLOB_RECURSE files ${patterns})
  endif()
  set(kept "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH where "${APP_DIR}" "${file}")
    string(REPLACE "/" ";" parts "${where}")
    list(REMOVE_AT parts -1)
    set(skip FALSE)
    foreach(part IN LISTS parts)
      if(part IN_LIST skipped)
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

set(failures "")
set(placed "")
set(level 0)
foreach(layer IN LISTS layers)
  string(REGEX REPLACE "^([^:]+):(.*)$" "\\1" name "${layer}")
  string(REGEX REPLACE "^([^:]+):(.*)$" "\\2" folders "${layer}")
  string(REPLACE "," ";" folders "${folders}")
  set(layer_${level}_name "${name}")
  set(layer_${level}_folders "${folders}")
  foreach(folder IN LISTS folders)
    list(APPEND placed "${folder}")
    layer_files("${folder}" headers h)
    foreach(header IN LISTS headers)
      get_filename_component(header "${header}" NAME)
      set(owner_${header} ${level})
    endforeach()
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

# Every folder stands in a layer.
file(GLOB entries RELATIVE "${APP_DIR}" "${APP_DIR}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${APP_DIR}/${entry}" AND NOT entry IN_LIST placed AND NOT entry IN_LIST aside)
    list(APPEND failures "${entry} is in no layer")
  endif()
endforeach()

# No file includes a header of a layer above its own.
math(EXPR last "${level} - 1")
foreach(level RANGE ${last})
  foreach(folder IN LISTS layer_${level}_folders)
    layer_files("${folder}" sources h cpp)
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" included "${line}")
        get_filename_component(name "${included}" NAME)
        if(DEFINED owner_${name} AND owner_${name} GREATER level)
          file(RELATIVE_PATH where "${APP_DIR}" "${source}")
          set(above ${owner_${name}})
          list(APPEND failures
            "${where} includes ${included}, a header of ${layer_${above}_name}, above ${layer_${level}_name}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layers kept")
