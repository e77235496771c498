#include "ui/QtCanvas.h"
