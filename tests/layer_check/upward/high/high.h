// A higher layer that includes a lower one, as it may.
#include "low/low.h"
