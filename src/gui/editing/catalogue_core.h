#pragma once
// The core's catalogue operations for the window's editing code. The core
// catalogue and the settings record each declare an enum ImportPosition; the
// catalogue's is renamed here so both headers can meet in one file (the
// editing code does not use it).

#define ImportPosition CatalogueImportPosition
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_commands.h"
#undef ImportPosition
