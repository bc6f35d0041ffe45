#include "scenegraph/attributes/RandomUuid.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

namespace TAVO::SG {

namespace {
// xoshiro256**: four words of state, a few cycles a draw.
class Xoshiro256 {
public:
    Xoshiro256()
    {
        std::array<std::uint64_t, 4> seed{};
        auto* bytes = reinterpret_cast<char*>(seed.data());
        std::size_t filled = 0;
        while (filled < sizeof(seed)) {
            const ssize_t got = getrandom(bytes + filled, sizeof(seed) - filled, 0);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled < sizeof(seed)) { // no getrandom (old kernel, seccomp): the library's device
            std::random_device device;
            for (auto& word : seed)
                word = (std::uint64_t{device()} << 32) ^ device();
        }
        // An all-zero state would draw zeros for ever.
        if ((seed[0] | seed[1] | seed[2] | seed[3]) == 0)
            seed[0] = 0x9E3779B97F4A7C15ull;
        State = seed;
    }

    std::uint64_t Next()
    {
        const std::uint64_t result = Rotl(State[1] * 5, 7) * 9;
        const std::uint64_t t = State[1] << 17;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= t;
        State[3] = Rotl(State[3], 45);
        return result;
    }

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> State{};
};
} // namespace

QUuid NewRandomUuid()
{
    thread_local Xoshiro256 generator;
    const std::uint64_t high = generator.Next();
    const std::uint64_t low = generator.Next();
    const auto l = static_cast<std::uint32_t>(high >> 32);
    const auto w1 = static_cast<std::uint16_t>(high >> 16);
    // Version 4 in the top four bits of the third group, variant 10 in the top two bits of the fourth.
    const auto w2 = static_cast<std::uint16_t>((high & 0x0FFFu) | 0x4000u);
    const std::uint64_t tail = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    return QUuid(l, w1, w2, static_cast<uchar>(tail >> 56), static_cast<uchar>(tail >> 48),
                 static_cast<uchar>(tail >> 40), static_cast<uchar>(tail >> 32), static_cast<uchar>(tail >> 24),
                 static_cast<uchar>(tail >> 16), static_cast<uchar>(tail >> 8), static_cast<uchar>(tail));
}

} // namespace TAVO::SG
