#pragma once
// Import position setting of a batch import: "同级目录", "子目录", "前插目录".
// Stored as one byte in the settings record and used by the catalogue to place
// imported entries.

namespace tavlo {

enum class ImportPosition : int { Sibling = 1, Child = 2, Before = 3 };

}  // namespace tavlo
