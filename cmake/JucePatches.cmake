# JUCE 7.0.5 from the system, mended where it falls short: each patch in patches/ is applied at
# configure time to a copy inside the build tree, and the copy replaces the original in the
# JUCE target that compiles it. The system's JUCE is never edited.

find_program(TOLVANE_PATCH_PROGRAM patch REQUIRED)

# This project's own folders, not the top-level ones: it may be part of another project.
set(TOLVANE_PATCH_DIR "${PROJECT_SOURCE_DIR}/patches")
set(TOLVANE_PATCHED_DIR "${PROJECT_BINARY_DIR}/juce-patched")

# Copies ORIGINAL to COPY with Unix line endings (JUCE ships CRLF), then applies PATCH to it.
function(tolvane_patch_juce_file original patch copy)
    if(NOT EXISTS "${patch}")
        message(FATAL_ERROR "cannot open the patch ${patch}")
    endif()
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
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    if(NOT original STREQUAL copy) # a later patch of a series applies to the copy itself
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    endif()
endfunction()

# Patches one plug-in client's source (FORMAT: LV2 or VST3; CLIENT: its path inside the module)
# with each patch in turn, one concern a patch, and puts the copy in place of the wrapper's one
# source, which only includes the client.
function(tolvane_patch_juce_client format client)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    get_filename_component(name "${client}" NAME)
    set(copy "${TOLVANE_PATCHED_DIR}/${name}")
    set(staged "${TOLVANE_PATCHED_DIR}/staged/${name}")
    set(original "${modules}/juce_audio_plugin_client/${client}")
    foreach(patch IN LISTS ARGN)
        tolvane_patch_juce_file("${original}" "${TOLVANE_PATCH_DIR}/${patch}" "${staged}")
        set(original "${staged}")
    endforeach()
    # The copy the build compiles is rewritten only when the series gives other text, so that
    # a configure does not make every build compile and link both wrappers again.
    file(COPY_FILE "${staged}" "${copy}" ONLY_IF_DIFFERENT)

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_${format}\\.(cpp|mm)$")
    list(APPEND sources "${copy}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

# The series, in its order; each client takes the patches named for it.
file(STRINGS "${TOLVANE_PATCH_DIR}/series" TOLVANE_PATCH_SERIES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TOLVANE_PATCH_DIR}/series")
set(TOLVANE_LV2_PATCHES ${TOLVANE_PATCH_SERIES})
list(FILTER TOLVANE_LV2_PATCHES INCLUDE REGEX "^[0-9]+-lv2-")
set(TOLVANE_VST3_PATCHES ${TOLVANE_PATCH_SERIES})
list(FILTER TOLVANE_VST3_PATCHES INCLUDE REGEX "^[0-9]+-vst3-")

tolvane_patch_juce_client(LV2 LV2/juce_LV2_Client.cpp ${TOLVANE_LV2_PATCHES})
# The LV2 client copies a block's audio in a loop of its own (0011-lv2-cheaper-block.patch): GCC
# would make the loop a call to memmove, which brings the C library's code into every block.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties("${TOLVANE_PATCHED_DIR}/juce_LV2_Client.cpp"
        PROPERTIES COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)
endif()
tolvane_patch_juce_client(VST3 VST3/juce_VST3_Wrapper.cpp ${TOLVANE_VST3_PATCHES})
