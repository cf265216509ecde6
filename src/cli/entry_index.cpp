/*
 * Turns a signed INDEX argument into a catalogue position, or refuses it with a message giving the
 * entry count.
 */
#include "entry_index.h"

#include <string>

#include "command_registry.h"

namespace tdk {

size_t checkedIndex(long long index, size_t entryCount) {
    // The negative test comes first, so the cast can't wrap. For example, index 5 of 5 entries is
    // refused.
    if (index < 0 || static_cast<unsigned long long>(index) >= entryCount)
        throw CommandFailed("no entry " + std::to_string(index) + " (the document has " +
                            std::to_string(entryCount) + " entries)");
    return static_cast<size_t>(index);
}

}  // namespace tdk
