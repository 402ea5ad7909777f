// The sample set: the grid of parameter values a, step 1/32, across the
// current interval, put into random order by sorting on random keys.
#pragma once

#include <cstdint>
#include <memory>

namespace Kavlin {

struct TAreaPoint
{
    double A; // parameter value
    double Key; // random sort key in [0, 1)
};

class TArea
{
public:
    TArea() = default;
    ~TArea();
    TArea(const TArea &) = delete;
    TArea &operator=(const TArea &) = delete;

    void Clear();
    // The grid from lower to upper with fresh keys; the generator is seeded
    // from the clock, so that every rebuild gets a new order.
    void Generate(double lower, double upper);
    // The same with the generator seeded as given: the same keys each time.
    void Generate(double lower, double upper, std::uint64_t seed);
    void Shuffle();

    // Elements are numbered from 1 to Count.
    TAreaPoint &Item(std::uint16_t k) { return Items[k - 1]; }
    const TAreaPoint &Item(std::uint16_t k) const { return Items[k - 1]; }

    std::unique_ptr<TAreaPoint[]> Items;
    std::uint16_t Count = 0;

private:
    void QuickSortByKey(std::uint16_t L, std::uint16_t R);
};

} // namespace Kavlin
