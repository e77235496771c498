#include "ui/PlotBoxWidget.h"
