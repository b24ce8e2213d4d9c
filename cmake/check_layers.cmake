# Fails, naming each file and line, when code includes a header of a higher layer.
# Usage: cmake -DROOT=<source tree> -P check_layers.cmake
# Layers, lowest first: platform; data_model; importers, servers, transport, audio_analysis,
# controls_library; vavoviruv (its common and graphics below the other subsystems); scheduler.
# A folder may include its own layer and any lower one. tests/ and bench/ are not checked.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

function(layer_of path out)
  set(rank -1)
  if(path MATCHES "^platform/")
    set(rank 0)
  elseif(path MATCHES "^data_model/")
    set(rank 1)
  elseif(path MATCHES "^(importers|servers|transport|audio_analysis|controls_library)/")
    set(rank 2)
  elseif(path MATCHES "^vavoviruv/common/")
    set(rank 3)
  elseif(path MATCHES "^vavoviruv/graphics/")
    set(rank 4)
  elseif(path MATCHES "^vavoviruv/")
    set(rank 5)
  elseif(path MATCHES "^scheduler/")
    set(rank 6)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/data_model/*.h ${ROOT}/data_model/*.cpp
  ${ROOT}/importers/*.h ${ROOT}/importers/*.cpp ${ROOT}/servers/*.h ${ROOT}/servers/*.cpp
  ${ROOT}/transport/*.h ${ROOT}/transport/*.cpp ${ROOT}/audio_analysis/*.h
  ${ROOT}/audio_analysis/*.cpp ${ROOT}/controls_library/*.h ${ROOT}/controls_library/*.cpp
  ${ROOT}/vavoviruv/*.h ${ROOT}/vavoviruv/*.cpp ${ROOT}/scheduler/*.h ${ROOT}/scheduler/*.cpp)
list(SORT sources)
set(found 0)
foreach(source ${sources})
  layer_of(${source} own)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} theirs)
    if(theirs GREATER own)
      message(STATUS "${source}: includes \"${header}\", a header of a higher layer")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} upward include(s): the dependency arrows must point down")
endif()
message(STATUS "Layers are kept: every include points down")
