# Warnings for our own code only; third-party targets never link this.
add_library(orlu_warnings INTERFACE)
target_compile_options(orlu_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(ORLU_WERROR)
    target_compile_options(orlu_warnings INTERFACE -Werror)
endif()
