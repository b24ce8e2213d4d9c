# Runs the link check over the planted tree with its hand-made link map: it must fail and name
# exactly the three files that include a header of a library they do not link, each with the
# header, and none of the files that link what they include.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DMAP=${FIXTURE}/link_map.cmake
                        -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with includes of unlinked libraries:\n${all}")
endif()
foreach(expected
    "data_model/file.cpp: includes \"platform/forms/box.h\" of platform_forms, which VelkinData3 does not link"
    "vavoviruv/common/helpers.h: includes \"platform/forms/box.h\" of platform_forms, which vv_common does not link"
    "servers/lor_server/main.cpp: includes \"vavoviruv/common/helpers.h\" of vv_common, which lor_server does not link"
    "3 include(s) of a library not linked")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Not reported: ${expected}\n${all}")
  endif()
endforeach()
foreach(kept "platform/forms/box.cpp" "vavoviruv/grid_view/grid.cpp" "tools/probe.cpp"
        "data_model/file.h")
  string(FIND "${all}" "${kept}:" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "Reported although it links what it includes: ${kept}\n${all}")
  endif()
endforeach()
