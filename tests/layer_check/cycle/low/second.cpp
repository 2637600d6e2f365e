// The other half of the cycle.
#include "low/first.h"
