# Third-party libraries. Debian packages on Linux; for mingw the header-only ones are used from the
# same Debian headers, and the compiled ones are built here from sources that scripts/setup fetched.

if(NOT DEFINED ORLU_DEPS_DIR)
    if(DEFINED ENV{ORLU_DEPS_DIR})
        set(ORLU_DEPS_DIR "$ENV{ORLU_DEPS_DIR}")
    else()
        set(ORLU_DEPS_DIR "$ENV{HOME}/.cache/orlu-deps")
    endif()
endif()
set(ORLU_DEPS_DIR "${ORLU_DEPS_DIR}" CACHE PATH "Where scripts/setup put the fetched sources")

find_package(Threads REQUIRED)

# Expose one Debian header directory to the cross compiler without the rest of /usr/include.
function(orlu_host_headers target subdir)
    set(shim "${CMAKE_BINARY_DIR}/host-headers/${target}")
    file(MAKE_DIRECTORY "${shim}")
    if(NOT EXISTS "${shim}/${subdir}")
        file(CREATE_LINK "/usr/include/${subdir}" "${shim}/${subdir}" SYMBOLIC)
    endif()
    target_include_directories(${target} SYSTEM INTERFACE "${shim}")
endfunction()

# --- ada (WHATWG URL) -------------------------------------------------------------------------
set(ORLU_ADA_DIR "${ORLU_DEPS_DIR}/ada-2.7.8")
if(NOT EXISTS "${ORLU_ADA_DIR}/src/ada.cpp")
    message(FATAL_ERROR "ada 2.7.8 is missing from ${ORLU_ADA_DIR}: run scripts/setup")
endif()
add_library(ada STATIC "${ORLU_ADA_DIR}/src/ada.cpp")
target_include_directories(ada SYSTEM PUBLIC "${ORLU_ADA_DIR}/include")
target_compile_definitions(ada PUBLIC ADA_INCLUDE_URL_PATTERN=0)
set(ORLU_ADA_WPT_DIR "${ORLU_ADA_DIR}/tests/wpt")

# --- fmt and nlohmann-json --------------------------------------------------------------------
# fmt is used header-only everywhere: on Linux that keeps libfmt off the libraries the shell maps
# before main.
add_library(orlu_fmt INTERFACE)
orlu_host_headers(orlu_fmt fmt)
target_compile_definitions(orlu_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS orlu_fmt)
if(WIN32)
    add_library(orlu_json INTERFACE)
    orlu_host_headers(orlu_json nlohmann)
    add_library(nlohmann_json::nlohmann_json ALIAS orlu_json)
else()
    find_package(nlohmann_json REQUIRED)
endif()

# --- Brotli decoder ---------------------------------------------------------------------------
if(WIN32)
    set(ORLU_BROTLI_DIR "${ORLU_DEPS_DIR}/brotli-1.0.9")
    if(NOT EXISTS "${ORLU_BROTLI_DIR}/c/dec/decode.c")
        message(FATAL_ERROR "brotli 1.0.9 is missing from ${ORLU_BROTLI_DIR}: run scripts/setup")
    endif()
    file(GLOB _brotli_sources "${ORLU_BROTLI_DIR}/c/common/*.c" "${ORLU_BROTLI_DIR}/c/dec/*.c")
    add_library(orlu_brotlidec STATIC ${_brotli_sources})
    target_include_directories(orlu_brotlidec SYSTEM PUBLIC "${ORLU_BROTLI_DIR}/c/include")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
    add_library(orlu_brotlidec INTERFACE)
    target_link_libraries(orlu_brotlidec INTERFACE PkgConfig::BROTLIDEC)
endif()

# --- HTTP on Linux: libsoup, as the web engine has it -------------------------------------------
if(NOT WIN32)
    pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
endif()

# --- tests ------------------------------------------------------------------------------------
if(WIN32)
    # GoogleTest from Debian's source package, built by the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
include(GoogleTest)
