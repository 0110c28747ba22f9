// Placeholder until the raster operations land.
#include "control/platform/software_gdi.h"
