// NYX_API marks what the project's shared libraries export: the documented classes and
// functions of the platform layer, the host runtime and the library. Everything else is built
// with hidden visibility and stays inside its library.
#pragma once

#define NYX_API __attribute__((visibility("default")))
