# Configures a project of its own that takes Tolvane in with add_subdirectory, as a larger tree
# would, and builds one target that reaches into Tolvane's folders (the bare LV2 host, which
# includes a header from benchmarks/). Every path must be Tolvane's own, not the top level's.
# A second configure must leave the patched JUCE copies alone.
#
#   cmake -DSOURCE=<tolvane source> -DWORK=<scratch folder> -P as-subproject.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outer")
file(WRITE "${WORK}/outer/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.22)\nproject(Outer LANGUAGES C CXX)\nadd_subdirectory(\"${SOURCE}\" tolvane)\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/outer" -B "${WORK}/build" -DCMAKE_BUILD_TYPE=Release
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring Tolvane inside another project failed:\n${output}")
endif()

foreach(generated juce-patched/juce_LV2_Client.cpp juce-patched/juce_VST3_Wrapper.cpp packaging/tolvane.desktop)
    if(NOT EXISTS "${WORK}/build/tolvane/${generated}")
        message(FATAL_ERROR "${generated} is not in Tolvane's own build folder")
    endif()
endforeach()

# A second configure leaves the patched copies as they were, so that nothing recompiles.
file(TIMESTAMP "${WORK}/build/tolvane/juce-patched/juce_LV2_Client.cpp" before "%s")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
execute_process(COMMAND "${CMAKE_COMMAND}" "${WORK}/build" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
file(TIMESTAMP "${WORK}/build/tolvane/juce-patched/juce_LV2_Client.cpp" after "%s")
if(NOT result EQUAL 0 OR NOT before STREQUAL after)
    message(FATAL_ERROR "a second configure rewrote the patched LV2 client (${before}, then ${after})")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target tolvane_lv2_bare_host
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "building inside another project failed:\n${output}")
endif()

file(REMOVE_RECURSE "${WORK}")
