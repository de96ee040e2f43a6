// The one-line reason: its text for each kind of deciding item, element and block.
#include <gtest/gtest.h>
