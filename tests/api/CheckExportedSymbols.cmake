# Script mode: checks the dynamic symbol tables of libnyxplatform, libnyxhost and
# libNYXUICommand in NYX_LIBRARY_DIR, and of the Qt adapter libNYXUICommandQt when it was
# built, against the export map and the documented API.
#
# 1. No library exports a symbol of another library compiled into it: nothing of the standard
#    library (std::, __gnu_cxx::) or of RapidJSON, strong or weak, whatever it is instantiated
#    with. The export map keeps these local; one that shows here means the map is not applied
#    or lets it through. Writing the lists again does not get past this.
# 2. The API, demangled and sorted, equals NYX_LIST_DIR/<library>.symbols: what the library
#    defines and exports itself (nm's strong global kinds T, D, B, R) and the typeinfo of its
#    exported classes, which exceptions and dynamic_cast in other modules rely on. The weak
#    copies of inline functions and vtables that come and go with the optimisation level are
#    not listed.
# With NYX_UPDATE it writes the lists instead of comparing them.
cmake_policy(SET CMP0007 NEW)  # lists keep their empty elements
if(NOT NYX_NM)
    find_program(NYX_NM nm REQUIRED)
endif()

# A mangled name whose outermost scope is std (St or another S abbreviation), __gnu_cxx or
# rapidjson, after the prefix of a vtable, VTT, typeinfo, thunk, static local or guard.
set(foreign_name "^_Z(T[VTIS]|GVZ|Z|Th[n0-9]+_|Tv[n0-9_]+_)?N?[KVRO]*(S[tabsiod]|9__gnu_cxx|9rapidjson)")

# The lines of `nm -D --defined-only` for `library` in symbol table order, demangled or not.
function(nyx_dynamic_symbols library demangle out)
    set(options -D --defined-only --no-sort)
    if(demangle)
        list(APPEND options -C)
    endif()
    execute_process(COMMAND ${NYX_NM} ${options} ${NYX_LIBRARY_DIR}/${library}.so
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NYX_NM} failed on ${library}.so (${rc}): ${err}")
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(mismatch "")
set(leaks "")
set(libraries libnyxplatform libnyxhost libNYXUICommand)
if(EXISTS ${NYX_LIBRARY_DIR}/libNYXUICommandQt.so)
    list(APPEND libraries libNYXUICommandQt)
endif()
foreach(library ${libraries})
    nyx_dynamic_symbols(${library} OFF mangled_lines)
    nyx_dynamic_symbols(${library} ON demangled_lines)
    list(LENGTH mangled_lines count)
    list(LENGTH demangled_lines demangled_count)
    if(NOT count EQUAL demangled_count)
        message(FATAL_ERROR "${NYX_NM} listed ${library}.so differently with and without -C")
    endif()
    set(symbols "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(index RANGE ${last})
            list(GET mangled_lines ${index} mangled_line)
            list(GET demangled_lines ${index} demangled_line)
            if(NOT mangled_line MATCHES "^[0-9a-f]* *([A-Za-z]) ([^ ]+)$")
                continue()
            endif()
            set(kind "${CMAKE_MATCH_1}")
            set(mangled "${CMAKE_MATCH_2}")
            if(NOT demangled_line MATCHES "^[0-9a-f]* *[A-Za-z] (.+)$")
                continue()
            endif()
            set(name "${CMAKE_MATCH_1}")
            if(mangled MATCHES "${foreign_name}")
                string(APPEND leaks "  ${library}.so: ${kind} ${name}\n")
            elseif(kind MATCHES "^[TDBR]$" OR name MATCHES "^typeinfo (name )?for ")
                list(APPEND symbols "${name}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES symbols)
    list(SORT symbols)
    list(JOIN symbols "\n" actual)
    set(actual "${actual}\n")
    set(list_file ${NYX_LIST_DIR}/${library}.symbols)
    if(NYX_UPDATE)
        if(NOT leaks)
            file(WRITE ${list_file} "${actual}")
        endif()
        continue()
    endif()
    file(READ ${list_file} expected)
    if(NOT actual STREQUAL expected)
        string(REPLACE "\n" ";" expected_symbols "${expected}")
        list(REMOVE_ITEM expected_symbols "")
        set(added ${symbols})
        list(REMOVE_ITEM added ${expected_symbols})
        set(missing ${expected_symbols})
        list(REMOVE_ITEM missing ${symbols})
        string(APPEND mismatch "${library}.so differs from ${library}.symbols:\n")
        foreach(symbol IN LISTS added)
            string(APPEND mismatch "  + ${symbol}\n")
        endforeach()
        foreach(symbol IN LISTS missing)
            string(APPEND mismatch "  - ${symbol}\n")
        endforeach()
    endif()
endforeach()
if(leaks)
    message(FATAL_ERROR "Symbols of the standard library or RapidJSON are exported; the export map "
                        "(cmake/NyxExports.map) must keep them local:\n${leaks}")
endif()
if(mismatch)
    message(FATAL_ERROR "${mismatch}Mark new API NYX_API and document it, or keep internals hidden; see tests/api/CMakeLists.txt to write the lists again.")
endif()
