#pragma once

// The busy button belongs to the widget kit now; the customer screens still
// include it by this name.
#include "ui/widgets/busy_button.h"
