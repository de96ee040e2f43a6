# Checks that every quoted include of the sources keeps to the layers: a file may include only
# the folders (or single headers) that the rule of its folder allows. A file in a folder
# without a rule fails too, so that a new folder is given its place. Tests, benchmarks and fuzz
# targets may include anything.
#
#   cmake -DSOURCE_DIR=<tree> [-DEXPECTED=<file>] -P CheckLayering.cmake
#
# Prints one line per offending include ("<file>:<line>: includes "<header>", which <folder>/
# may not") and fails when there is any. With EXPECTED (a tree built to break the rules) it
# passes only when the lines are exactly those of the file, in order.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayering: SOURCE_DIR not given")
endif()

# The layers, lowest first. A rule names folders or headers; the longest folder that holds a
# file gives its rule.
set(layer_platform   platform)
set(layer_host       ${layer_platform} host)
set(layer_resources  ${layer_platform} resources)
set(layer_diagnostics ${layer_platform} diagnostics)
set(layer_module     ${layer_host} resources diagnostics module)
set(layer_config     ${layer_module} config)
set(layer_execution  ${layer_config} execution)
# The file watcher stands on the platform alone, so that it can be built and tested apart.
set(layer_watch      ${layer_platform} watch)
set(layer_engine     ${layer_execution} watch engine)
# The authoring tools read the configuration through the host view's classes and the registry;
# nothing of the library includes them.
set(layer_authoring  ${layer_host} config execution engine authoring)
# What a host may include: the host runtime and the library's exported classes.
set(host_view ${layer_host}
    config/NYXUICommands.h config/NYXUICommandBody.h config/NYXUICommandItem.h
    config/NYXUICommandEnableBlock.h config/NYXUICommandEnableItemBlock.h config/LoadWarning.h
    config/RegistryChange.h config/RuleInputs.h config/RecheckIndex.h
    execution/NYXUIProcedureExecutor.h watch/FileChange.h
    engine/NYXUICommandEngine.h engine/EnableReason.h engine/EnableRefresh.h engine/IEnableObserver.h
    engine/WatchReport.h)

set(rule_folders platform host resources diagnostics diagnostics/dumper module config execution watch engine
                 authoring tools/nyxui examples examples/host qt examples/qt-draw)
set(rule_platform ${layer_platform})
set(rule_host ${layer_host})
set(rule_resources ${layer_resources})
set(rule_diagnostics ${layer_diagnostics})
# The dump helper is a program of its own, linked with nothing of the project: only the
# protocol it shares with the library and the platform's header-only owners.
set(rule_diagnostics/dumper diagnostics/dumper diagnostics/DumpProtocol.h platform/UniqueFd.h platform/UniqueDir.h)
set(rule_module ${layer_module})
set(rule_config ${layer_config})
set(rule_execution ${layer_execution})
set(rule_watch ${layer_watch})
set(rule_engine ${layer_engine})
set(rule_authoring ${layer_authoring})
set(rule_tools/nyxui ${host_view} authoring tools/nyxui)
# Plugins are built against the SDK: the platform and host headers.
set(rule_examples ${layer_host} examples)
# The example host embeds the library as any host does.
set(rule_examples/host ${host_view} examples)
# The Qt adapter is a host's library: the host's view and its own headers (Qt's are <...>).
set(rule_qt ${host_view} qt)
# The Qt example host uses the adapter as any Qt host does.
set(rule_examples/qt-draw ${host_view} qt)

set(free_folders tests bench fuzz build)
set(project_folders platform host resources diagnostics module config execution watch engine authoring tools examples
                    qt)

# Every top-level folder but the free ones, the build trees and hidden folders.
file(GLOB tops RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(sources "")
foreach(top IN LISTS tops)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top IN_LIST free_folders OR top MATCHES "^\\."
       OR EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
        continue()
    endif()
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
        ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.inl ${SOURCE_DIR}/${top}/*.cpp)
    list(APPEND sources ${found})
endforeach()

set(violations "")
list(SORT sources)
foreach(source IN LISTS sources)
    get_filename_component(folder ${source} DIRECTORY)
    # The rule of the longest folder that holds the file.
    set(rule_folder "")
    foreach(candidate IN LISTS rule_folders)
        string(LENGTH "${candidate}" candidate_length)
        string(LENGTH "${rule_folder}" rule_length)
        if((folder STREQUAL candidate OR folder MATCHES "^${candidate}/") AND candidate_length GREATER rule_length)
            set(rule_folder ${candidate})
        endif()
    endforeach()
    if(rule_folder STREQUAL "")
        list(APPEND violations "${source}: the folder '${folder}' has no layering rule")
        continue()
    endif()
    set(allowed ${rule_${rule_folder}})

    file(STRINGS ${SOURCE_DIR}/${source} lines)
    set(line_number 0)
    foreach(line IN LISTS lines)
        math(EXPR line_number "${line_number} + 1")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(header ${CMAKE_MATCH_1})
        elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(([^/>]+)/[^>]+)>" AND CMAKE_MATCH_2 IN_LIST project_folders)
            # The include roots resolve <folder/File.h> as well.
            set(header ${CMAKE_MATCH_1})
        else()
            continue()
        endif()
        set(ok FALSE)
        if(NOT header MATCHES "/")
            # A header of the same folder, found beside the including file.
            if(EXISTS ${SOURCE_DIR}/${folder}/${header})
                set(ok TRUE)
            endif()
        else()
            foreach(entry IN LISTS allowed)
                string(LENGTH "${entry}/" entry_length)
                string(SUBSTRING "${header}" 0 ${entry_length} header_start)
                if(header STREQUAL entry OR header_start STREQUAL "${entry}/")
                    set(ok TRUE)
                    break()
                endif()
            endforeach()
        endif()
        if(NOT ok)
            list(APPEND violations "${source}:${line_number}: includes \"${header}\", which ${rule_folder}/ may not")
        endif()
    endforeach()
endforeach()

foreach(violation IN LISTS violations)
    message("${violation}")
endforeach()
list(LENGTH sources checked)
list(LENGTH violations count)
if(EXPECTED)
    file(STRINGS ${EXPECTED} expected)
    if(NOT violations STREQUAL expected)
        message(FATAL_ERROR "the offending includes found differ from those of ${EXPECTED}")
    endif()
    message("found the ${count} expected offending include(s) in ${checked} source files")
elseif(count GREATER 0)
    message(FATAL_ERROR "${count} include(s) against the layering")
else()
    message("layering kept by all ${checked} source files")
endif()
