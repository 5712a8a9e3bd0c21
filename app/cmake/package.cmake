# The application package's build-time parts: the stored local pages as generated C++ data, and
# (for Windows executables) the resources with the icon, the manifest and the version block.

find_program(ORLU_PYTHON3 NAMES python3 REQUIRED)

set(ORLU_UI_DIR "${CMAKE_SOURCE_DIR}/ui")
# The two typefaces come from the node packages that scripts/setup installs beside ui/package.json.
set(ORLU_FONT_INTER
    "${ORLU_UI_DIR}/node_modules/inter-ui/variable/InterVariable.woff2")
set(ORLU_FONT_JAKARTA
    "${ORLU_UI_DIR}/node_modules/@fontsource-variable/plus-jakarta-sans/files/plus-jakarta-sans-latin-wght-normal.woff2")
foreach(_font IN ITEMS "${ORLU_FONT_INTER}" "${ORLU_FONT_JAKARTA}")
    if(NOT EXISTS "${_font}")
        message(FATAL_ERROR "${_font} is missing: run scripts/setup")
    endif()
endforeach()

# The served path of every stored file and where it comes from. The scripts are listed in the
# order of the global script hashes.
set(_orlu_stored_pages
    "/index.html=${ORLU_UI_DIR}/index.html"
    "/not-loading.js=${ORLU_UI_DIR}/not-loading.js"
    "/briefing.js=${ORLU_UI_DIR}/briefing.js"
    "/fonts/InterVariable.woff2=${ORLU_FONT_INTER}"
    "/fonts/PlusJakartaSansVariable.woff2=${ORLU_FONT_JAKARTA}")
set(_orlu_stored_sources
    "${ORLU_UI_DIR}/index.html" "${ORLU_UI_DIR}/not-loading.js" "${ORLU_UI_DIR}/briefing.js"
    "${ORLU_FONT_INTER}" "${ORLU_FONT_JAKARTA}")

set(ORLU_STORED_PAGES_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/stored_pages.cpp")
add_custom_command(
    OUTPUT "${ORLU_STORED_PAGES_CPP}"
    COMMAND "${ORLU_PYTHON3}" "${CMAKE_SOURCE_DIR}/tools/stored_pages.py"
            --output "${ORLU_STORED_PAGES_CPP}"
            --download-address "${ORLU_DOWNLOAD_HOST}/certifications/lockway"
            --style-nonce-marker "__FRAMEWORK_STYLE_NONCE__"
            ${_orlu_stored_pages}
    DEPENDS "${CMAKE_SOURCE_DIR}/tools/stored_pages.py" ${_orlu_stored_sources}
    COMMENT "Compressing the stored local pages"
    VERBATIM)
target_sources(orlu_app PRIVATE "${ORLU_STORED_PAGES_CPP}")

if(WIN32)
    set(ORLU_RESOURCES_DIR "${CMAKE_SOURCE_DIR}/app/resources")
    # Cached, so the function below sees it when called from other directories.
    set(ORLU_RESOURCES_OBJECT "${CMAKE_CURRENT_BINARY_DIR}/generated/orlu_resources.o"
        CACHE INTERNAL "The compiled resources of every Windows executable")
    add_custom_command(
        OUTPUT "${ORLU_RESOURCES_OBJECT}"
        COMMAND "${CMAKE_RC_COMPILER}" --input-format=rc --output-format=coff
                -I "${ORLU_RESOURCES_DIR}" -I "${CMAKE_SOURCE_DIR}/icons"
                -i "${ORLU_RESOURCES_DIR}/orlu.rc" -o "${ORLU_RESOURCES_OBJECT}"
        DEPENDS "${ORLU_RESOURCES_DIR}/orlu.rc" "${ORLU_RESOURCES_DIR}/orlu.manifest"
                "${CMAKE_SOURCE_DIR}/icons/icon.ico"
        COMMENT "Compiling the executable's resources"
        VERBATIM)
    add_custom_target(orlu_resources DEPENDS "${ORLU_RESOURCES_OBJECT}")

    # Every Windows executable carries the resources and is a GUI program with high-entropy
    # ASLR, DEP and terminal-server awareness.
    function(orlu_add_executable_resources target)
        add_dependencies(${target} orlu_resources)
        # Named on the link line itself: nothing references the resources, so they must not sit
        # in a library the linker may skip.
        target_link_libraries(${target} PRIVATE "${ORLU_RESOURCES_OBJECT}")
        target_link_options(${target} PRIVATE
            -Wl,--subsystem,windows -Wl,--high-entropy-va -Wl,--dynamicbase -Wl,--nxcompat
            -Wl,--tsaware)
    endfunction()
endif()
