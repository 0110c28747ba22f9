// Defines the identifiers that the interface header generated from the interface description
// declares.
#include <initguid.h>

#include "library/com/automation_abi.h"
#include "rk_animate2.h"
