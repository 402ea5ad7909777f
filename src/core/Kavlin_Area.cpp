/*
 * Lays points 1/32 apart from the lower bound upwards, each with a random key, and mixes them by
 * sorting on those keys. Generate leaves the points in ascending order, so Shuffle has to follow
 * it where a random order is wanted. Items and Count change together, and Count is also the last
 * valid number for Item.
 */
#include "Kavlin_Area.h"

#include "NumText.h"

#include <chrono>
#include <random>
#include <utility>

namespace Kavlin {

TArea::~TArea()
{
    Clear();
}

void TArea::Clear()
{
    if (Count != 0 && Items) {
        Items.reset();
        Count = 0;
    }
}

void TArea::Generate(double lower, double upper)
{
    Generate(lower, upper, std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void TArea::Generate(double lower, double upper, std::uint64_t seed)
{
    Clear();
    const auto n = Trunc((Extended(upper) - lower) * 32);
    // Both ends are points: [-1, 1] gives 2 * 32 = 64 steps and 65 points.
    Count = std::uint16_t(n + 1);
    Items = std::make_unique<TAreaPoint[]>(Count);

    std::mt19937_64 random(seed);
    // 53 random bits scaled by 2^-53: uniform in [0, 1), never 1
    const auto unit = [&random] { return double(random() >> 11) * 0x1.0p-53; };

    double x = lower;
    for (std::uint16_t k = 1; k <= Count; ++k) {
        Item(k).A = x;
        Item(k).Key = unit();
        x = x + 0.03125; // repeated addition, rounded to double each time
    }
}

void TArea::Shuffle()
{
    if (Count > 0)
        QuickSortByKey(1, Count);
}

void TArea::QuickSortByKey(std::uint16_t L, std::uint16_t R)
{
    int i = L;
    int j = R;
    const double P = Item(std::uint16_t((int(L) + int(R)) / 2)).Key;
    do {
        while (Item(std::uint16_t(i)).Key < P)
            ++i;
        while (Item(std::uint16_t(j)).Key > P)
            --j;
        // Equal indices still swap, so that both move on and the loop ends; then L..j holds keys
        // up to P and i..R keys from P up.
        if (i <= j) {
            std::swap(Item(std::uint16_t(i)), Item(std::uint16_t(j)));
            ++i;
            --j;
        }
    } while (i <= j);
    if (L < j)
        QuickSortByKey(L, std::uint16_t(j));
    if (i < R)
        QuickSortByKey(std::uint16_t(i), R);
}

} // namespace Kavlin
