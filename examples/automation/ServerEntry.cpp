// The entry points of the drawing example's automation server (libNYXDrawShapes.so).
#include "NYXDrawShapes.h"

NYX_AUTOMATION_SERVER(CNYXDrawShapes)
