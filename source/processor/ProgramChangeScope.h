#pragma once

namespace vesk
{
// Marks the parameter changes that a program selection or a state restore makes on this thread, while it lasts: a
// host's own value is one made outside such a scope, and a CLAP host hears of the scope's values all at once when it
// ends rather than one by one.
class ProgramChangeScope
{
public:
    ProgramChangeScope() noexcept;
    ~ProgramChangeScope();

    static bool activeOnThisThread() noexcept;

private:
    ProgramChangeScope (const ProgramChangeScope&) = delete;
    ProgramChangeScope& operator= (const ProgramChangeScope&) = delete;
};
} // namespace vesk
