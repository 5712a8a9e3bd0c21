# The page script is kept as a JavaScript file and compiled into the shell as a string.
set(_page_script_source "${CMAKE_CURRENT_SOURCE_DIR}/page_script/page-script.js")
set(_page_script_generated "${CMAKE_CURRENT_BINARY_DIR}/generated/page_script_template.cpp")
file(READ "${_page_script_source}" ORLU_PAGE_SCRIPT_TEXT)
string(FIND "${ORLU_PAGE_SCRIPT_TEXT}" ")orlu_page_script\"" _page_script_clash)
if(NOT _page_script_clash EQUAL -1)
    message(FATAL_ERROR "page-script.js contains the raw string's closing delimiter")
endif()
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/page_script/page_script_template.cpp.in"
               "${_page_script_generated}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_page_script_source}")
target_sources(orlu_app PRIVATE "${_page_script_generated}")
