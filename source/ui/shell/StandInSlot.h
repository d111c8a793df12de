#pragma once

#include <atomic>

namespace vesk::ui
{
// The process-wide instance of a seam: the real one, built on first use, unless a stand-in was installed.
template <typename Seam, typename Real> class StandInSlot
{
public:
    StandInSlot() = delete;

    static Seam& get()
    {
        if (auto* standIn = installed.load())
            return *standIn;
        static Real real;
        return real;
    }

    static void install (Seam* standIn) { installed.store (standIn); }

private:
    static inline std::atomic<Seam*> installed{nullptr};
};
} // namespace vesk::ui
