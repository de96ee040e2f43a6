// CInputFiles: reads the JSON files that nyxui itself is given (selection, body, input and
// data files), with messages that name the file and the reason.
//
// Invariant: every failure is a CToolError (exit code 2); a file that is read is strict JSON
// in UTF-8, read by the host's own reader, so nyxui accepts exactly what the host accepts.
#pragma once

#include <string>

#include "host/JsonObject.h"

class CInputFiles {
public:
    // Reads the file at `path` (UTF-8 bytes as given on the command line) into `target`.
    // `role` names the file in messages ("selection file"). Throws CToolError when the file
    // does not exist, is not a regular file, cannot be read or is not valid JSON.
    static void Read(const std::string& path, const char* role, CJsonObject& target);
    // Throws CToolError unless `path` names a regular file that can be opened for reading.
    static void RequireReadable(const std::string& path, const char* role);
    // Throws CToolError unless `path` can be opened for appending (creating it if need be).
    static void RequireWritable(const std::string& path, const char* role);
    // Throws CToolError unless `target` holds a JSON object.
    static void RequireObject(const CJsonObject& target, const std::string& path, const char* role);
    // Throws CToolError unless `target` holds a JSON array.
    static void RequireArray(const CJsonObject& target, const std::string& path, const char* role);
    // "the <role> 'path'", for messages.
    static std::string Describe(const std::string& path, const char* role);
};
