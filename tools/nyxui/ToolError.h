// CToolError: a usage error or an input file of nyxui itself that cannot be used; nyxui
// prints its message and exits with 2.
//
// Invariant: the message is a whole sentence for a person, in UTF-8, that names the option
// or the file and the reason.
#pragma once

#include <stdexcept>
#include <string>

class CToolError : public std::runtime_error {
public:
    explicit CToolError(const std::string& message) : std::runtime_error(message) {}
};
