#pragma once
// Rounded window shapes as horizontal pixel runs: the dialog's rounded corners and the tip's balloon.
#include <vector>

#include "client/shell/controls/geometry_types.h"

// The rows of a rectangle w x h whose corners are cut by ellipses ew x eh: one run per row (y, x
// from, width), a pixel belonging to the shape when its centre lies inside.
std::vector<CtlRect> RoundRectRows(int w, int h, int ew, int eh);
