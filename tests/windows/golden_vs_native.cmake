# The golden replays through skarvel-sim.exe under wine and through the
# native simulator: the same state, byte for byte, and the same final
# picture, byte for byte, for every case in tests/replays/golden. The mission
# is played too, the longest committed game.
#   cmake -DSOURCE=<tree> -DNATIVE_SIM=<skarvel-sim> -DWINDOWS_SIM=<skarvel-sim.exe>
#         -DWINE=<wine> -DOUT=<scratch folder> -P golden_vs_native.cmake
foreach(v SOURCE NATIVE_SIM WINDOWS_SIM WINE OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "golden_vs_native: -D${v}=... is needed")
  endif()
endforeach()
if(NOT EXISTS "${NATIVE_SIM}")
  message(FATAL_ERROR "golden_vs_native: no native simulator at ${NATIVE_SIM}")
endif()
set(golden ${SOURCE}/tests/replays/golden)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB cases RELATIVE ${golden} ${golden}/*.json)
list(SORT cases)
# The mission beside them, with the simulator's defaults.
list(APPEND cases mission)

set(failed 0)
foreach(json ${cases})
  string(REGEX REPLACE "\\.json$" "" name "${json}")
  set(args)
  if(name STREQUAL "mission")
    set(keys ${SOURCE}/tests/replays/mission.keys)
    set(data ${SOURCE}/data)
  else()
    file(READ ${golden}/${json} text)
    string(JSON keys GET "${text}" keys)
    set(keys ${golden}/${keys})
    string(JSON data ERROR_VARIABLE no_data GET "${text}" data)
    if(no_data)
      set(data ${SOURCE}/data)
    else()
      set(data ${golden}/${data})
    endif()
    foreach(option clock_step frames games name)
      string(JSON value ERROR_VARIABLE none GET "${text}" ${option})
      if(NOT none)
        string(REPLACE "_" "-" flag ${option})
        list(APPEND args --${flag} "${value}")
      endif()
    endforeach()
    string(JSON cancel ERROR_VARIABLE none GET "${text}" cancel)
    if(NOT none AND cancel)
      list(APPEND args --cancel)
    endif()
  endif()
  # Wine sees the machine's files on drive Z:.
  execute_process(
    COMMAND ${NATIVE_SIM} --data ${data} --keys ${keys} ${args}
            --state ${OUT}/${name}.native.json --screenshot ${OUT}/${name}.native.bmp
    RESULT_VARIABLE native_status OUTPUT_QUIET ERROR_VARIABLE native_err)
  execute_process(
    COMMAND ${WINE} ${WINDOWS_SIM} --data Z:${data} --keys Z:${keys} ${args}
            --state Z:${OUT}/${name}.windows.json --screenshot Z:${OUT}/${name}.windows.bmp
    RESULT_VARIABLE windows_status OUTPUT_QUIET ERROR_VARIABLE windows_err)
  set(same_state 1)
  set(same_picture 1)
  foreach(kind json bmp)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                    ${OUT}/${name}.native.${kind} ${OUT}/${name}.windows.${kind}
                    RESULT_VARIABLE differ)
    if(differ)
      if(kind STREQUAL "json")
        set(same_state 0)
      else()
        set(same_picture 0)
      endif()
    endif()
  endforeach()
  if(NOT native_status EQUAL windows_status OR NOT same_state OR NOT same_picture)
    message(SEND_ERROR "${name}: native status ${native_status}, Windows ${windows_status}; "
                       "state the same: ${same_state}, picture the same: ${same_picture}\n"
                       "${native_err}${windows_err}")
    math(EXPR failed "${failed} + 1")
  else()
    file(SIZE ${OUT}/${name}.windows.json state_size)
    message(STATUS "${name}: the same state (${state_size} bytes) and picture")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed} replays differ between Windows and the native simulator")
endif()
