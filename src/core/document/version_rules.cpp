/*
 * Zeroes an entry's link length, page kind, storage and no-copy fields when the file predates each
 * field's cutoff version.
 */
#include "document/version_rules.h"

namespace tavlo {

void applyEntryReadVersionRules(CatalogueEntry& entry, std::string_view v) {
    if (versionOlder(v, "1.5")) entry.linkLength = 0;
    if (versionOlder(v, "4.8")) entry.pageKind = 0;
    if (versionOlder(v, "5.0.6")) entry.storage = 0;
    if (versionOlder(v, "5.1.5")) entry.noCopy = 0;
}

}  // namespace tavlo
