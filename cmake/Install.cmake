# Installs Tolvane as Linux software is installed: the plug-in bundles where every host looks
# (lib/lv2, lib/vst3), the application and tolvane-render in bin under lower-case names, their
# manual pages, a desktop entry with its icon, and AppStream metadata. Works with any prefix and
# with DESTDIR staging; `cmake --install build --strip` strips the binaries.

include(GNUInstallDirs)

set(TOLVANE_APP_ID "example.quendalaudio.Tolvane") # reverse DNS of the LV2 URIs' domain
set(TOLVANE_DEVELOPER_ID "example.quendalaudio")

# Through this project's own folders, so that it also installs as part of another project.
set(packaging "${PROJECT_SOURCE_DIR}/packaging/linux")
set(generated "${PROJECT_BINARY_DIR}/packaging")

foreach(file tolvane.desktop tolvane.metainfo.xml tolvane.1 tolvane-render.1 copyright changelog)
    configure_file("${packaging}/${file}.in" "${generated}/${file}" @ONLY)
endforeach()

# Manual pages and the changelog go compressed, as Debian's policy has them; gzip -n leaves
# out the time stamp, so that two builds give the same bytes.
find_program(TOLVANE_GZIP gzip REQUIRED)
foreach(file tolvane.1 tolvane-render.1 changelog)
    execute_process(COMMAND "${TOLVANE_GZIP}" -9 -n -c "${generated}/${file}"
        OUTPUT_FILE "${generated}/${file}.gz" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endforeach()

# The bundles are folders the framework builds; they go in whole.
install(DIRECTORY "$<TARGET_FILE_DIR:Tolvane_LV2>/" DESTINATION lib/lv2/Tolvane.lv2 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<TARGET_FILE_DIR:TolvaneMono_LV2>/" DESTINATION lib/lv2/TolvaneMono.lv2 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Tolvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:Tolvane_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME tolvane)
install(TARGETS tolvane-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES "${generated}/tolvane.1.gz" "${generated}/tolvane-render.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${generated}/tolvane.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" RENAME "${TOLVANE_APP_ID}.desktop")
install(FILES "${generated}/tolvane.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" RENAME "${TOLVANE_APP_ID}.metainfo.xml")
install(FILES "${packaging}/tolvane.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${TOLVANE_APP_ID}.svg")
install(FILES "${generated}/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvane")
install(FILES "${generated}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvane")
install(FILES "${packaging}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME tolvane)

# What install(DIRECTORY) and install(PROGRAMS) copy is not stripped by --strip; these are.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary
                lib/lv2/Tolvane.lv2/libTolvane.so
                lib/lv2/TolvaneMono.lv2/libTolvaneMono.so
                lib/vst3/Tolvane.vst3/Contents/x86_64-linux/Tolvane.so
                ${CMAKE_INSTALL_BINDIR}/tolvane
                ${CMAKE_INSTALL_BINDIR}/tolvane-render)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR \"cannot strip \${binary}\")
            endif()
        endforeach()
    endif()")
