#pragma once
// The core's catalogue operations for the window's editing code.

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_commands.h"
