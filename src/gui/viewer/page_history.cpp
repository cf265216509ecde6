/*
 * Keeps back/forward history in a deque capped at kCapacity, with m_position pointing at the entry
 * being shown.
 */
#include "page_history.h"

namespace tavlo {

void PageHistory::reset(std::optional<int> first) {
    m_entries.clear();
    m_position = 0;
    if (first) m_entries.push_back(*first);
}

void PageHistory::push(int entry) {
    // Drops every entry after the position, so [3,7,9] at position 0 becomes [3] before the new
    // entry is added.
    if (!m_entries.empty()) m_entries.resize(m_position + 1);
    m_entries.push_back(entry);
    // Full: the oldest position goes, so the newest pages stay reachable.
    if (m_entries.size() > kCapacity) m_entries.pop_front();
    m_position = m_entries.size() - 1;
}

std::optional<int> PageHistory::back() {
    if (m_position == 0 || m_entries.empty()) return std::nullopt;
    return m_entries[--m_position];
}

std::optional<int> PageHistory::forward() {
    if (!canGoForward()) return std::nullopt;
    return m_entries[++m_position];
}

}  // namespace tavlo
