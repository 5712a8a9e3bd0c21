# Build settings: the addresses the shell is built for, and the switches that differ per platform.
# Nothing outside the build changes them at run time.

set(ORLU_WEB_APP_HOST "exams.kestrova.example" CACHE STRING
    "The maker's web-application host (lower case, with :port when not the default)")
set(ORLU_API_HOST "api.kestrova.example" CACHE STRING "The maker's GraphQL API host")
set(ORLU_DOWNLOAD_HOST "www.kestrova.example" CACHE STRING
    "The host of the page where candidates download the shell")
set(ORLU_SIGN_IN_HOSTS
    "accounts.google.com;login.microsoftonline.com;launchpad.classlink.com;clever.com"
    CACHE STRING "The four outside sign-in hosts, in order: account, school, launchpad, education")

# The Linux build has no lockdown implementation, so its built-in lockdown switch is off.
if(WIN32)
    set(_orlu_lockdown_default ON)
else()
    set(_orlu_lockdown_default OFF)
endif()
option(ORLU_LOCKDOWN "The built-in lockdown switch" ${_orlu_lockdown_default})

# A development build trusts one extra certificate authority (made at test time for devserver).
set(ORLU_DEV_CA_FILE "" CACHE FILEPATH "A CA certificate that development builds trust")

# The dev configuration (preset "dev") points the maker's hosts at devserver on loopback and
# builds only the shell, devserver and the shell's end-to-end suite; every other build keeps the
# unit, Windows and benchmark test trees.
option(ORLU_UNIT_TESTS "Build the unit, Windows and benchmark test trees" ON)
# A sanitized build cannot load its web-process extension into the engine's unsanitized processes,
# so the sanitizer configuration (preset "linux-asan") leaves out the trees that run the real engine
# or a browser (end to end and benchmarks) and keeps the unit tests.
option(ORLU_ENGINE_TESTS "With ORLU_UNIT_TESTS: also build the end-to-end and benchmark trees" ON)

# The Windows end-to-end build (preset "windows-e2e"): orlu.exe with the stand-in web engine, a
# loopback test channel and a way to make the refusal check see a virtual machine or a remote
# session. None of it is compiled into any other build, and no other Windows build makes orlu.exe.
option(ORLU_TEST_BUILD "Build orlu.exe for the end-to-end suite under Wine" OFF)
if(ORLU_TEST_BUILD AND NOT WIN32)
    message(FATAL_ERROR "ORLU_TEST_BUILD is for the Windows build")
endif()
# The suite runs devserver natively beside Wine: the dev build's.
set(ORLU_NATIVE_DEVSERVER "" CACHE FILEPATH "A devserver built for this machine (windows-e2e)")

# The framework's local origins. The framework owns these names; core receives the same values so
# that the URL policy can recognise local pages without depending on the framework.
set(ORLU_LOCAL_SCHEME "orlu")
set(ORLU_LOCAL_HOST "orlu.localhost")

option(ORLU_WERROR "Treat warnings in our code as errors" OFF)

list(LENGTH ORLU_SIGN_IN_HOSTS _orlu_sign_in_count)
if(NOT _orlu_sign_in_count EQUAL 4)
    message(FATAL_ERROR "ORLU_SIGN_IN_HOSTS must name exactly four hosts")
endif()

# C++ spellings of the list and switch settings, for generated headers.
set(ORLU_SIGN_IN_HOSTS_CXX "")
foreach(_host IN LISTS ORLU_SIGN_IN_HOSTS)
    if(ORLU_SIGN_IN_HOSTS_CXX)
        string(APPEND ORLU_SIGN_IN_HOSTS_CXX ", ")
    endif()
    string(APPEND ORLU_SIGN_IN_HOSTS_CXX "\"${_host}\"")
endforeach()
if(ORLU_LOCKDOWN)
    set(ORLU_LOCKDOWN_CXX true)
else()
    set(ORLU_LOCKDOWN_CXX false)
endif()
