#pragma once
// JSON views of an opened document for info and ls.

#include <nlohmann/json.hpp>

#include "store/document.h"

namespace tdk {

nlohmann::json documentInfoJson(const tavlo::Document& doc);
nlohmann::json documentListJson(const tavlo::Document& doc);
const char* openingModeName(tavlo::OpeningMode mode);

}  // namespace tdk
