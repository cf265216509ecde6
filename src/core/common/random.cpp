#include "common/random.h"

#include <algorithm>
#include <utility>

namespace tavlo {

namespace {
int draw(std::mt19937& engine, int lo, int hi) {
    if (hi < lo) std::swap(lo, hi);
    return std::uniform_int_distribution<int>(lo, hi)(engine);
}
}  // namespace

SystemRandom::SystemRandom() : m_engine(std::random_device{}()) {}

int SystemRandom::between(int lo, int hi) {
    return draw(m_engine, lo, hi);
}

int SeededRandom::between(int lo, int hi) {
    return draw(m_engine, lo, hi);
}

int ScriptedRandom::between(int lo, int hi) {
    if (hi < lo) std::swap(lo, hi);
    if (m_values.empty()) return lo;
    const int v = m_values.front();
    m_values.pop_front();
    return std::clamp(v, lo, hi);
}

Random& defaultRandom() {
    // One per thread: a save may run on a worker while the window draws too.
    thread_local SystemRandom random;
    return random;
}

}  // namespace tavlo
