# Warnings and sanitizers, applied per target.

# The project's own code is held to a pedantic set (shadowing, every implicit conversion that
# can change a value or its sign, C casts, hidden virtual overloads). Third-party headers come
# in as system includes, so their code is not checked.
function(nyx_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter
        -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Woverloaded-virtual)
    if(NYX_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Only what is marked NYX_API (platform/Export.h) leaves a library.
function(nyx_hidden_visibility target)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

if(NYX_BUILD_FUZZ)
    # Coverage-guided fuzzing needs the libraries instrumented too, not only the fuzz targets.
    # RapidJSON 1.1.0's stack adds to a null pointer before its first allocation, which clang
    # reports as pointer overflow; it is harmless and would drown the real findings.
    # Undefined behaviour stops the run, so that the fuzzer reports it as a finding.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=pointer-overflow
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NYX_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NYX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT NYX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "NYX_SANITIZE must be empty, address or thread")
endif()
