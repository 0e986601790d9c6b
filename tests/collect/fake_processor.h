#pragma once
// Builders for a played processor: vendor text, signature, brand string and
// descriptor leaves written into a FixtureProcessorSource.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fixture/fixture_processor_source.h"
#include "platform/processor_source.h"

namespace fakecpu {

inline uint32_t text4(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    if (at + i < s.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// Leaf 0: the highest standard leaf and the 12-character vendor text.
inline void vendor(plat::FixtureProcessorSource& cpu, const std::string& id, uint32_t maxStd) {
  cpu.setLeaf(0, {maxStd, text4(id, 0), text4(id, 8), text4(id, 4)});
}

inline uint32_t signature(int family, int model, int stepping, int type = 0, int extModel = 0, int extFamily = 0) {
  return static_cast<uint32_t>(stepping | model << 4 | family << 8 | type << 12 | extModel << 16 | extFamily << 20);
}

// Leaves 0x80000002 to 0x80000004 from up to 48 characters.
inline void brand(plat::FixtureProcessorSource& cpu, const std::string& text) {
  for (uint32_t i = 0; i < 3; ++i) {
    size_t at = 16 * i;
    cpu.setLeaf(0x80000002u + i, {text4(text, at), text4(text, at + 4), text4(text, at + 8), text4(text, at + 12)});
  }
}

// Leaf 1 with its signature, brand index and feature flags.
inline void leaf1(plat::FixtureProcessorSource& cpu, uint32_t sig, uint32_t edx, uint8_t brandIndex = 0,
                  uint32_t ecx = 0) {
  cpu.setLeaf(1, {sig, brandIndex, ecx, edx});
}

constexpr uint32_t kTsc = 1u << 4;

}  // namespace fakecpu
