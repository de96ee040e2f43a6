// EConfigFileKind: the two kinds of configuration file, which differ in what the library
// reads from them and in the schema that describes them.
#pragma once

enum class EConfigFileKind {
    CommandFile,      // "Commands" and "Enable"; handed to the engine by the host
    EnableBlockFile,  // "Enable" only; found in the enable-block folders
};
