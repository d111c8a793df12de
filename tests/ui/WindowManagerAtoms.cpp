// The window-manager atoms, defined for the whole run (see support/WindowManagerAtoms.h).
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct WindowManagerAtoms final : testing::Environment
{
    void SetUp() override { atoms = std::make_unique<xserver::WindowManagerAtoms>(); }
    void TearDown() override { atoms.reset(); }

    std::unique_ptr<xserver::WindowManagerAtoms> atoms;
};

[[maybe_unused]] const auto* const registered = testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
