// qirntool asm / disasm: script objects from text into a database, and back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "tools/qirntool/asm.h"
#include "tools/qirntool/commands.h"

namespace {

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool FileExists(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The source beside the addresses its lines were assembled to, as the engine's messages give
// them ("Error 2 encountered at addr 001b in object 'vase'"). Lines that emit no code (comments,
// labels, the object line) have an empty address column.
void PrintListing(const char* src, const std::string& text, const std::vector<AsmObject>& objects, size_t first) {
  std::map<int, std::string> addresses;
  for (size_t i = first; i < objects.size(); ++i) {
    const size_t start = CodeStartInImage(objects[i]);
    for (const auto& [line, offset] : objects[i].lines) addresses[line] = AddressText(start + offset);
  }
  std::printf("%s:\n", src);
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    auto it = addresses.find(++number);
    std::printf("%-6s%s\n", it == addresses.end() ? "" : (it->second + ":").c_str(), line.c_str());
  }
}

// A with handler that finds no "with" slot is kept in the record but never run, and nothing
// in a running game says so: warn of it here. The engine gives the slots to the names in the
// order their declarations run, a name declared again taking none.
void WarnOfSlotlessWithHandlers(const char* src, const std::vector<AsmObject>& objects, size_t first) {
  for (size_t i = first; i < objects.size(); ++i) {
    const AsmObject& o = objects[i];
    std::vector<std::string> slotted;
    for (const auto& [line, name] : o.withHandlers) {
      const std::string key = asmdetail::Lower(name);
      if (std::find(slotted.begin(), slotted.end(), key) != slotted.end()) continue;
      slotted.push_back(key);
      if (static_cast<int64_t>(slotted.size()) <= o.withCount) continue;
      std::fprintf(stderr,
                   "qirntool asm: %s:%d: warning: object %s has %d \"with\" slot%s, so its with \"%s\" handler "
                   "gets none and never runs (write \"with %zu\" on its object line)\n",
                   src, line, o.name.c_str(), o.withCount, o.withCount == 1 ? "" : "s", name.c_str(), slotted.size());
    }
  }
}

// Declarations that run off the end of the code fail at run time with a message that names only
// an address ("Invalid instruction pointer in object door"); the source can say where.
void WarnOfDeclarationsWithoutStop(const char* src, const std::vector<AsmObject>& objects, size_t first) {
  for (size_t i = first; i < objects.size(); ++i)
    if (objects[i].declarationsRunOffAt)
      std::fprintf(stderr,
                   "qirntool asm: %s:%d: warning: the declarations of object %s do not end with stop: the engine "
                   "runs past its code (\"Invalid instruction pointer in object %s\")\n",
                   src, objects[i].declarationsRunOffAt, objects[i].name.c_str(), objects[i].name.c_str());
}

}  // namespace

int RunAsmCommand(int argc, char** argv) {
  const char* dbPath = nullptr;
  std::vector<const char*> sources;
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--db") && i + 1 < argc) dbPath = argv[++i];
    else if (!std::strcmp(argv[i], "--listing")) listing = true;
    else sources.push_back(argv[i]);
  }
  if (!dbPath || sources.empty()) {
    std::fprintf(stderr, "usage: qirntool asm SRC... --db FILE.adb [--listing]\n");
    return 2;
  }
  // Every file is assembled, so one run reports the errors of all of them.
  std::vector<AsmObject> objects;
  bool failed = false;
  for (const char* src : sources) {
    std::string text, error;
    if (!ReadFile(src, &text)) {
      std::fprintf(stderr, "qirntool asm: cannot read %s\n", src);
      failed = true;
      continue;
    }
    const size_t first = objects.size();
    if (!AssembleText(text, src, &objects, &error)) {
      std::istringstream lines(error);
      for (std::string line; std::getline(lines, line);) std::fprintf(stderr, "qirntool asm: %s\n", line.c_str());
      failed = true;
    } else {
      WarnOfSlotlessWithHandlers(src, objects, first);
      WarnOfDeclarationsWithoutStop(src, objects, first);
      if (listing) PrintListing(src, text, objects, first);
    }
  }
  if (failed) return 1;
  std::vector<std::vector<uint8_t>> records;
  for (const AsmObject& o : objects) {
    std::vector<uint8_t> rec;
    std::string error;
    if (!BuildObjectRecordBytes(o, &rec, &error)) {
      std::fprintf(stderr, "qirntool asm: %s\n", error.c_str());
      return 1;
    }
    records.push_back(std::move(rec));
  }
  // The records go into a copy beside the database, which then replaces it.
  std::string temp = std::string(dbPath) + ".asm-new";
  DbFile* db = nullptr;
  if (FileExists(dbPath)) {
    std::vector<uint8_t> bytes;
    if (!ReadToolFile(dbPath, &bytes) || !WriteToolFile(temp.c_str(), bytes)) return ToolFail("cannot copy %s", dbPath);
    db = OpenDbFile(temp.c_str(), 16, 0, DB_OPEN_WRITABLE | DB_OPEN_DAMAGE_FAILS);
  } else {
    db = CreateDbFile(temp.c_str(), 16, 16, 0);
  }
  if (!db) {
    std::remove(temp.c_str());
    return ToolFail("cannot open %s", dbPath);
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (PutDbItem(db, objects[i].name.c_str(), records[i].data(), static_cast<uint32_t>(records[i].size())) < 0) {
      DiscardDbFile(&db);
      std::remove(temp.c_str());
      return ToolFail("cannot write %s", objects[i].name.c_str());
    }
  }
  CloseDbFile(&db);
  if (std::rename(temp.c_str(), dbPath) != 0) {
    std::remove(temp.c_str());
    return ToolFail("cannot replace %s", dbPath);
  }
  return 0;
}

int RunDisasmCommand(int argc, char** argv) {
  const char* dbPath = nullptr;
  std::vector<const char*> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--db") && i + 1 < argc) dbPath = argv[++i];
    else names.push_back(argv[i]);
  }
  if (!dbPath) {
    std::fprintf(stderr, "usage: qirntool disasm --db FILE.adb [NAME...]\n");
    return 2;
  }
  DbFile* db = OpenDbFile(dbPath, 16, 0, DB_OPEN_READ_ONLY | DB_OPEN_DAMAGE_FAILS);
  if (!db) {
    std::fprintf(stderr, "qirntool disasm: cannot open %s\n", dbPath);
    return 1;
  }
  bool all = names.empty();
  std::vector<std::string> wanted;
  if (all)
    for (uint32_t i = 0; i < db->count; ++i) wanted.push_back(db->index[i].name);
  else
    for (const char* n : names) wanted.push_back(n);
  int status = 0;
  std::string out;
  for (const std::string& name : wanted) {
    int found = 0;
    int row = FindDbItem(db, name.c_str(), &found);
    if (!found) {
      std::fprintf(stderr, "qirntool disasm: no item %s\n", name.c_str());
      status = 1;
      continue;
    }
    std::vector<uint8_t> rec(db->index[row].size);
    if (!rec.empty() && ReadDbItem(db, name.c_str(), rec.data(), static_cast<int64_t>(rec.size())) < 0) {
      std::fprintf(stderr, "qirntool disasm: cannot read %s\n", name.c_str());
      status = 1;
      continue;
    }
    std::string error;
    if (!DisassembleRecord(db->index[row].name, rec.data(), rec.size(), &out, &error)) {
      if (!all) {  // listing a whole database skips the items that are not object code
        std::fprintf(stderr, "qirntool disasm: %s\n", error.c_str());
        status = 1;
      }
    }
  }
  DiscardDbFile(&db);
  std::fputs(out.c_str(), stdout);
  return status;
}
