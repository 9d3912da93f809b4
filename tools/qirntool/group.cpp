// qirntool group: pack files into a group file, list and extract its members.
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "data/groupfile.h"
#include "data/scrambler.h"
#include "tools/qirntool/commands.h"
#include "tools/qirntool/group_writer.h"

namespace {

// Packs files into a group file built in memory, and reads one back whole to print its directory
// or copy out one member. List and Extract both pass the bytes through ParseGroupFile, then use
// the offsets and sizes it returns without checking them again. Each path ends in an exit status,
// with failures reported through ToolFail.
constexpr const char* kUsage =
    "group pack GROUPFILE [--scrambled] [NAME=]FILE... | group list GROUPFILE |\n"
    "       group extract GROUPFILE NAME OUTFILE";

struct ListedMember {
  std::string name;
  uint32_t offset;
  uint32_t size;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return GetU32(b.data() + at); }

// The members of a whole group file, checked against its length; false when it is not one.
bool ParseGroupFile(const std::vector<uint8_t>& b, std::vector<ListedMember>* members, std::string* why) {
  if (b.size() < GROUP_HEADER_SIZE) return *why = "too short for a group header", false;
  uint8_t scrambledMagic[GROUP_MAGIC_SIZE];
  // Scrambling is detected from the magic alone: if the file starts with the scrambled form, the
  // member names are unscrambled below.
  ScrambleBuffer(scrambledMagic, GROUP_MAGIC, GROUP_MAGIC_SIZE);
  bool scrambled = std::memcmp(b.data(), scrambledMagic, GROUP_MAGIC_SIZE) == 0;
  if (!scrambled && std::memcmp(b.data(), GROUP_MAGIC, GROUP_MAGIC_SIZE) != 0) return *why = "bad magic", false;
  if (U32(b, 20) != GROUP_MAGIC2) return *why = "bad second magic", false;
  if (U32(b, 16) != GROUP_HEADER_SIZE || U32(b, 24) != GROUP_VERSION) return *why = "unknown version", false;
  // Held in 64 bits so that a huge count cannot wrap the product below and pass the length test.
  uint64_t count = U32(b, 28);
  if (GROUP_HEADER_SIZE + count * GROUP_RECORD_SIZE > b.size()) return *why = "directory past the end", false;
  for (uint64_t i = 0; i < count; ++i) {
    size_t at = GROUP_HEADER_SIZE + i * GROUP_RECORD_SIZE;
    char name[GROUP_NAME_SIZE] = {};
    // Stops one byte short of the field, so the zeroed buffer keeps its terminator even when the
    // stored name has none.
    size_t length = strnlen(reinterpret_cast<const char*>(&b[at]), GROUP_NAME_SIZE - 1);
    std::memcpy(name, &b[at], length);
    if (scrambled) ScrambleBuffer(name, name, length);
    ListedMember m{name, U32(b, at + 33), U32(b, at + 37)};
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass.
    if (static_cast<uint64_t>(m.offset) + m.size > b.size()) return *why = "member past the end: " + m.name, false;
    // Members added before a bad record stay in the list, so callers use it only after a true
    // result.
    members->push_back(m);
  }
  return true;
}

int Pack(int argc, char** argv) {
  if (argc < 2) return ToolUsage(kUsage);
  bool scrambled = false;
  std::vector<GroupMemberSource> members;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scrambled") == 0) {
      scrambled = true;
      continue;
    }
    std::string arg = argv[i];
    // The first '=' splits the word: "a=b=c" stores file "b=c" as "a". Without one, "dir/x.bin" is
    // stored as "x.bin"; with no slash either, npos + 1 wraps to 0 and keeps the whole word.
    size_t eq = arg.find('=');
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    std::string name = eq == std::string::npos ? arg.substr(arg.find_last_of('/') + 1) : arg.substr(0, eq);
    if (name.empty() || name.size() > GROUP_NAME_SIZE - 1)
      return ToolFail("member name '%s' must have 1 to 32 characters", name.c_str());
    GroupMemberSource m{name, {}};
    if (!ReadToolFile(path.c_str(), &m.bytes)) return ToolFail("cannot read %s", path.c_str());
    members.push_back(std::move(m));
  }
  // Checked before building because the directory holds offsets and sizes in 32 bits.
  uint64_t total = GROUP_HEADER_SIZE + members.size() * GROUP_RECORD_SIZE;
  for (const GroupMemberSource& m : members) total += m.bytes.size();
  if (total > UINT32_MAX) return ToolFail("group file would exceed 4 GiB");
  if (!WriteToolFile(argv[1], BuildGroupFile(members, scrambled))) return ToolFail("cannot write %s", argv[1]);
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 2) return ToolUsage(kUsage);
  std::vector<uint8_t> bytes;
  if (!ReadToolFile(argv[1], &bytes)) return ToolFail("cannot read %s", argv[1]);
  std::vector<ListedMember> members;
  std::string why;
  if (!ParseGroupFile(bytes, &members, &why)) return ToolFail("%s is not a group file (%s)", argv[1], why.c_str());
  for (const ListedMember& m : members) std::printf("%s\t%u\t%u\n", m.name.c_str(), m.offset, m.size);
  return 0;
}

int Extract(int argc, char** argv) {
  if (argc != 4) return ToolUsage(kUsage);
  std::vector<uint8_t> bytes;
  if (!ReadToolFile(argv[1], &bytes)) return ToolFail("cannot read %s", argv[1]);
  std::vector<ListedMember> members;
  std::string why;
  if (!ParseGroupFile(bytes, &members, &why)) return ToolFail("%s is not a group file (%s)", argv[1], why.c_str());
  for (const ListedMember& m : members) {
    // When several members match, the first in directory order is extracted.
    if (CompareGroupNames(m.name.c_str(), argv[2]) != 0) continue;
    std::vector<uint8_t> out(bytes.begin() + m.offset, bytes.begin() + m.offset + m.size);
    if (!WriteToolFile(argv[3], out)) return ToolFail("cannot write %s", argv[3]);
    return 0;
  }
  return ToolFail("no member %s in %s", argv[2], argv[1]);
}

}  // namespace

int RunGroupCommand(int argc, char** argv) {
  if (argc < 2) return ToolUsage(kUsage);
  const char* sub = argv[1];
  // Shifts the arguments by one, so the subcommand's name becomes argv[0] and the group file
  // argv[1].
  if (std::strcmp(sub, "pack") == 0) return Pack(argc - 1, argv + 1);
  if (std::strcmp(sub, "list") == 0) return List(argc - 1, argv + 1);
  if (std::strcmp(sub, "extract") == 0) return Extract(argc - 1, argv + 1);
  return ToolUsage(kUsage);
}
