// Half of a cycle inside one directory: the unit check must refuse it.
#include "low/second.h"
