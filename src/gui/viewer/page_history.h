#pragma once
// Back/forward history of shown entries. Position 0 holds the entry shown
// first after opening; a new entry cuts off everything after the position.

#include <cstddef>
#include <deque>
#include <optional>

namespace tavlo {

class PageHistory {
public:
    static constexpr size_t kCapacity = 10003;

    void reset(std::optional<int> first = std::nullopt);
    void push(int entry);
    // The entry to show, or nullopt at either end (the position stays).
    std::optional<int> back();
    std::optional<int> forward();
    bool canGoBack() const { return m_position > 0; }
    bool canGoForward() const { return !m_entries.empty() && m_position + 1 < m_entries.size(); }
    size_t position() const { return m_position; }
    size_t size() const { return m_entries.size(); }

private:
    std::deque<int> m_entries;
    size_t m_position = 0;
};

}  // namespace tavlo
