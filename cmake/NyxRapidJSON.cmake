# RapidJSON's package configuration sets only RAPIDJSON_INCLUDE_DIRS. NYXUICommand::RapidJSON
# is an imported target on it, made the same way by the build and by the installed package
# (after find_dependency(RapidJSON)), so that the exported targets name the target and hold
# no path of the machine they were built on. Imported, its include folder is a system one:
# warnings of a consumer's build never fire inside RapidJSON.
if(NOT TARGET NYXUICommand::RapidJSON)
    add_library(NYXUICommand::RapidJSON INTERFACE IMPORTED)
    set_target_properties(NYXUICommand::RapidJSON PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${RAPIDJSON_INCLUDE_DIRS}")
endif()
