#include "plot/PriceCurves.h"
