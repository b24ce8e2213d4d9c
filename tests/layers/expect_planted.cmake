# Runs the layer check over the planted tree: it must fail and name exactly the three files that
# include a higher layer, each with the header, and none of the files that keep the rule.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with upward includes:\n${all}")
endif()
foreach(expected
    "data_model/events.h: includes \"vavoviruv/common/mod_types.h\""
    "servers/lor_server/main.cpp: includes \"vavoviruv/playback/unit_command_record.h\""
    "vavoviruv/common/helpers.cpp: includes \"vavoviruv/grid_view/channel_state.h\""
    "3 upward include")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Not reported: ${expected}\n${all}")
  endif()
endforeach()
foreach(kept "platform/base/fine.h" "vavoviruv/controls/button.cpp")
  string(FIND "${all}" "${kept}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "Reported although it keeps the rule: ${kept}\n${all}")
  endif()
endforeach()
