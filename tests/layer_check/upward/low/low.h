// A lower layer that reaches up: the layer check must refuse this file.
#include "high/high.h"
