#pragma once
// The random choices of the format (fillers, seeds, password keys) go through
// this interface so that tests can pin them down.

#include <cstdint>
#include <deque>
#include <random>

namespace tavlo {

class Random {
public:
    virtual ~Random() = default;
    // A number from lo to hi, both included (lo <= hi).
    virtual int between(int lo, int hi) = 0;
};

// Mersenne twister seeded from the system's entropy source.
class SystemRandom : public Random {
public:
    SystemRandom();
    int between(int lo, int hi) override;

private:
    std::mt19937 m_engine;
};

// Reproducible sequence for tests and fuzzing.
class SeededRandom : public Random {
public:
    explicit SeededRandom(uint32_t seed) : m_engine(seed) {}
    int between(int lo, int hi) override;

private:
    std::mt19937 m_engine;
};

// Hands out queued values (clamped into the asked range); once the queue is
// empty it answers the low end of every range. For tests that need one
// particular choice, e.g. a password key.
class ScriptedRandom : public Random {
public:
    ScriptedRandom() = default;
    ScriptedRandom(std::initializer_list<int> values) : m_values(values) {}
    void push(int value) { m_values.push_back(value); }
    int between(int lo, int hi) override;

private:
    std::deque<int> m_values;
};

// A SystemRandom of the calling thread, for callers that do not care.
Random& defaultRandom();

}  // namespace tavlo
