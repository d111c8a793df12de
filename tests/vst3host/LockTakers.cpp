/*
 * Names, for each captured call chain, the function that took a lock. `lockTakers` walks each
 * chain of return addresses in order and resolves every frame through `functionAt`. `functionAt`
 * finds the frame's object file with `dladdr`, reads that file's `.symtab` into a `FunctionTable`
 * once per call of `lockTakers`, and looks up the function by its offset from the load base.
 * Frames in std, gthread, `pthread_mutex_lock`, `juce::CriticalSection` or
 * `juce::GenericScopedLock` are skipped. The first other frame becomes the taker, flagged when its
 * outermost namespace is juce or Steinberg.
 */
#include "LockTakers.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <map>
#include <memory>

namespace vst3test
{
namespace
{
// The functions of one ELF object by the offsets of their code, from its full symbol table (.symtab), which the
// dynamic one lacks for every function it does not export.
class FunctionTable
{
public:
    explicit FunctionTable (const char* path)
    {
        juce::MemoryBlock file;
        // An unreadable file or one shorter than an ELF header leaves the table empty, so `at`
        // answers empty for every offset.
        if (!juce::File (path).loadFileAsData (file) || file.getSize() < sizeof (Elf64_Ehdr))
            return;
        const auto* bytes = static_cast<const char*> (file.getData());
        const auto size = file.getSize();
        const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
        // Only 64-bit ELF is read, and the whole section header table must lie inside the file
        // before any entry is touched.
        if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
            header->e_shoff + (size_t)header->e_shnum * sizeof (Elf64_Shdr) > size)
            return;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i)
        {
            const auto& table = sections[i];
            // `sh_link` names the string table holding the symbols' names, so it must be a valid
            // section index.
            if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
                continue;
            const auto& names = sections[table.sh_link];
            if (table.sh_offset + table.sh_size > size || names.sh_offset + names.sh_size > size)
                continue;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes + table.sh_offset);
            // Symbols with value 0 or a name offset past the string table are dropped.
            for (size_t s = 0; s < table.sh_size / sizeof (Elf64_Sym); ++s)
                if (ELF64_ST_TYPE (symbols[s].st_info) == STT_FUNC && symbols[s].st_value != 0 &&
                    symbols[s].st_name < names.sh_size)
                    functions.push_back ({symbols[s].st_value, symbols[s].st_size,
                                          std::string (bytes + names.sh_offset + symbols[s].st_name)});
        }
        // Sorting by start lets `at` binary-search.
        std::sort (functions.begin(), functions.end(),
                   [] (const Function& a, const Function& b) { return a.start < b.start; });
    }

    // The mangled name of the function whose code holds the offset, or empty.
    std::string at (std::uint64_t offset) const
    {
        // The last function starting at or before the offset is the only candidate: with functions
        // at 0x100 (size 0x20) and 0x200, offset 0x110 finds the first, while 0x130 falls in the
        // gap and gives empty.
        auto after = std::upper_bound (functions.begin(), functions.end(), offset,
                                       [] (std::uint64_t o, const Function& f) { return o < f.start; });
        if (after == functions.begin())
            return {};
        const auto& found = *std::prev (after);
        // A size of 0 counts as 1, so such a symbol still covers its own first byte.
        return offset < found.start + std::max<std::uint64_t> (found.size, 1) ? found.name : std::string();
    }

private:
    struct Function
    {
        std::uint64_t start, size;
        std::string name;
    };
    std::vector<Function> functions;
};

std::string demangled (const std::string& name)
{
    int status = 0;
    // `__cxa_demangle` returns malloc'd text, released with `std::free`; on failure the mangled
    // name comes back unchanged.
    std::unique_ptr<char, void (*) (void*)> text (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status),
                                                  std::free);
    return status == 0 && text != nullptr ? std::string (text.get()) : name;
}

// The mangled name of the function a return address lies in, or where it lies.
std::string functionAt (void* returnAddress, std::map<std::string, std::unique_ptr<FunctionTable>>& tables)
{
    // The call itself lies just before the address it returns to.
    auto* inCall = static_cast<char*> (returnAddress) - 1;
    Dl_info info{};
    if (::dladdr (inCall, &info) == 0 || info.dli_fname == nullptr)
        return "?";
    // Tables are cached by file path, so each object is parsed once per `lockTakers` call.
    auto& table = tables[info.dli_fname];
    if (table == nullptr)
        table = std::make_unique<FunctionTable> (info.dli_fname);
    auto name = table->at ((std::uint64_t) (inCall - static_cast<char*> (info.dli_fbase)));
    // When `.symtab` has no match, the nearest exported symbol from `dladdr` is used instead.
    if (name.empty() && info.dli_sname != nullptr)
        name = info.dli_sname;
    return name.empty() ? std::string ("? in ") + info.dli_fname : name;
}

// The outermost namespace of a mangled name (past a thunk's prefix), or empty.
std::string outermostNamespace (const std::string& mangled)
{
    size_t at = 0;
    // Only the `h` and `v` thunk kinds are stepped past; other `_ZT` names fall to the else
    // branches.
    if (mangled.rfind ("_ZT", 0) == 0 && mangled.size() > 3 && (mangled[3] == 'h' || mangled[3] == 'v'))
    {
        // _ZThn8_N4juce..., _ZTv0_n24_N4juce...: the thunk's offsets end before the function's own name.
        at = mangled.find ("_N", 4);
        if (at == std::string::npos)
            return {};
        at += 2;
    }
    else if (mangled.rfind ("_ZN", 0) == 0)
        at = 3;
    else
        return mangled.rfind ("_ZSt", 0) == 0 ? "std" : std::string();
    // A leading `K` is the const qualifier of a member function and precedes the first name.
    if (at < mangled.size() && mangled[at] == 'K')
        ++at;
    // `St` is the mangled abbreviation for `std::`.
    if (mangled.compare (at, 2, "St") == 0)
        return "std";
    size_t length = 0;
    // Names are length-prefixed: for `_ZN4juce6Thread3runEv` this reads 4 and returns "juce".
    while (at < mangled.size() && std::isdigit ((unsigned char)mangled[at]))
        length = length * 10 + (size_t)(mangled[at++] - '0');
    return mangled.substr (at, length);
}

// The lock's own code: the mutexes and the guards around them.
bool isLockPlumbing (const std::string& mangled)
{
    const auto space = outermostNamespace (mangled);
    if (space == "std" || mangled.rfind ("__gthread", 0) == 0 || mangled == "pthread_mutex_lock")
        return true;
    const auto name = demangled (mangled);
    return name.rfind ("juce::CriticalSection::", 0) == 0 || name.rfind ("juce::GenericScopedLock", 0) == 0;
}

bool isFramework (const std::string& mangled)
{
    const auto space = outermostNamespace (mangled);
    return space == "juce" || space == "Steinberg";
}
} // namespace

std::vector<LockTaker> lockTakers (const std::vector<std::vector<void*>>& chains)
{
    std::map<std::string, std::unique_ptr<FunctionTable>> tables;
    std::vector<LockTaker> takers;
    for (const auto& chain : chains)
    {
        // A chain that is empty or made only of lock plumbing reports "?" and not framework.
        LockTaker taker{"?", false};
        for (auto* frame : chain)
        {
            const auto function = functionAt (frame, tables);
            if (isLockPlumbing (function))
                continue;
            taker = {demangled (function), isFramework (function)};
            break;
        }
        takers.push_back (taker);
    }
    return takers;
}
} // namespace vst3test
