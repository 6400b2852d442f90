# The Debian package, made by CPack from the same build the test suite checks: no second build,
# and what is packaged is what was tested. dpkg-shlibdeps computes the dependencies.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TOLVANE_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_COMPANY} <${TOLVANE_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TOLVANE_SUMMARY} (LV2, VST3)")
set(CPACK_PACKAGE_DESCRIPTION "Tolvane measures the loudness of a track sample by sample and moves a gain
toward a target, within a range, at a set speed, with no latency. Mixing
engineers and podcasters put it on a track instead of drawing volume
automation by hand.

This package holds the LV2 plug-ins (Tolvane and Tolvane Mono), the VST3
plug-in, a standalone application and tolvane-render, which rides audio
files from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tolvane_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# JUCE opens these X libraries at run time (dlopen), so dpkg-shlibdeps cannot see them: without
# them a minimal system gets no editor and no Standalone window. CPack adds the libraries the
# binaries link to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxcursor1, libxinerama1, libxss1")
# The Standalone opens libjack at run time too, when JACK is the device.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_ENHANCES "ardour, audacity, jalv")
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

include(CPack)
