// Skin-like XML for the benchmark: scenes of controls with many attributes.
#pragma once

#include <cstddef>
#include <string>

namespace xmlbench {

// A skin of about targetBytes bytes (ASCII, so every parser reads the same characters). Different
// seeds give different names, numbers and shapes.
std::string GenerateSkin(size_t targetBytes, unsigned seed);

}  // namespace xmlbench
