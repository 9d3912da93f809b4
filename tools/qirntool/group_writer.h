// Builds group files (the engine only reads them): shared by qirntool and the tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/groupfile.h"
#include "data/scrambler.h"

// Builds a group file in memory and returns its bytes to the caller. BuildGroupFile takes
// GroupMemberSource entries and lays down a fixed-size header, one directory record per entry and
// then the contents back to back, with AppendGroupU32 storing the numbers low byte first.
struct GroupMemberSource {
  std::string name;  // at most 32 characters
  std::vector<uint8_t> bytes;
};

inline void AppendGroupU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The whole file: header, directory, then the members' bytes in the given order.
inline std::vector<uint8_t> BuildGroupFile(const std::vector<GroupMemberSource>& members, bool scrambled) {
  std::vector<uint8_t> out(GROUP_MAGIC, GROUP_MAGIC + GROUP_MAGIC_SIZE);
  if (scrambled) ScrambleBuffer(out.data(), out.data(), GROUP_MAGIC_SIZE);
  AppendGroupU32(out, GROUP_HEADER_SIZE);
  AppendGroupU32(out, GROUP_MAGIC2);
  AppendGroupU32(out, GROUP_VERSION);
  AppendGroupU32(out, static_cast<uint32_t>(members.size()));
  out.resize(GROUP_HEADER_SIZE, 0);
  // Contents start right after the directory, and each record holds the running sum: members of 5
  // and 7 bytes begin at this offset and at this offset + 5.
  uint32_t offset = static_cast<uint32_t>(GROUP_HEADER_SIZE + members.size() * GROUP_RECORD_SIZE);
  for (const GroupMemberSource& m : members) {
    uint8_t name[GROUP_NAME_SIZE] = {};
    // The cut leaves at least one zero byte after the name; scrambling covers just these length
    // bytes, so the padding stays zero.
    size_t length = std::min<size_t>(m.name.size(), GROUP_NAME_SIZE - 1);
    std::memcpy(name, m.name.data(), length);
    if (scrambled) ScrambleBuffer(name, name, length);
    out.insert(out.end(), name, name + GROUP_NAME_SIZE);
    AppendGroupU32(out, offset);
    AppendGroupU32(out, static_cast<uint32_t>(m.bytes.size()));
    out.resize(out.size() + 8, 0);
    offset += static_cast<uint32_t>(m.bytes.size());
  }
  for (const GroupMemberSource& m : members) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
  return out;
}
