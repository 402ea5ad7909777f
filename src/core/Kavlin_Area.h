// The sample set: the grid of parameter values a, step 1/32, across the
// current interval, put into random order by sorting on random keys, plus
// the sure outcome's position that the painter marks on both graphs.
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
    void Generate(double lower, double upper);
    void Shuffle();

    // Elements are numbered from 1 to Count.
    TAreaPoint &Item(std::uint16_t k) { return Items[k - 1]; }
    const TAreaPoint &Item(std::uint16_t k) const { return Items[k - 1]; }

    std::unique_ptr<TAreaPoint[]> Items;
    std::uint16_t Count = 0;
    double SurePoint = 0;

private:
    void QuickSortByKey(std::uint16_t L, std::uint16_t R);
};

} // namespace Kavlin
