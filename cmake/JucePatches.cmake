# JUCE 7.0.5 from the system, mended where it falls short: each patch in patches/ is applied at
# configure time to a copy inside the build tree, and the copy replaces the original in the
# JUCE target that compiles it. The system's JUCE is never edited.

find_program(TOLVANE_PATCH_PROGRAM patch REQUIRED)

# Copies ORIGINAL to COPY with Unix line endings (JUCE ships CRLF), then applies PATCH to it.
function(tolvane_patch_juce_file original patch copy)
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${copy}" "${text}")
    execute_process(
        COMMAND "${TOLVANE_PATCH_PROGRAM}" --quiet --forward --batch --no-backup-if-mismatch
                -r - "${copy}" "${patch}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch} does not apply to ${original}:\n${output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch}")
endfunction()

get_target_property(_tolvane_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_tolvane_lv2_client "${_tolvane_juce_modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(TOLVANE_PATCHED_LV2_CLIENT "${CMAKE_BINARY_DIR}/juce-patched/juce_LV2_Client.cpp")
tolvane_patch_juce_file("${_tolvane_lv2_client}" "${CMAKE_SOURCE_DIR}/patches/juce-lv2-client.patch"
    "${TOLVANE_PATCHED_LV2_CLIENT}")

# The LV2 wrapper's one source only includes the client; the patched copy takes its place.
get_target_property(_tolvane_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FILTER _tolvane_lv2_sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.(cpp|mm)$")
list(APPEND _tolvane_lv2_sources "${TOLVANE_PATCHED_LV2_CLIENT}")
set_target_properties(juce_audio_plugin_client_LV2 PROPERTIES INTERFACE_SOURCES "${_tolvane_lv2_sources}")

set(_tolvane_vst3_client "${_tolvane_juce_modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(TOLVANE_PATCHED_VST3_CLIENT "${CMAKE_BINARY_DIR}/juce-patched/juce_VST3_Wrapper.cpp")
tolvane_patch_juce_file("${_tolvane_vst3_client}" "${CMAKE_SOURCE_DIR}/patches/juce-vst3-client.patch"
    "${TOLVANE_PATCHED_VST3_CLIENT}")

# Likewise the VST3 wrapper's one source.
get_target_property(_tolvane_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER _tolvane_vst3_sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.(cpp|mm)$")
list(APPEND _tolvane_vst3_sources "${TOLVANE_PATCHED_VST3_CLIENT}")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_tolvane_vst3_sources}")
