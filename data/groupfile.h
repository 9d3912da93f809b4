// Group files (archives of data files) and the data-file layer: a name opens as a plain file of
// the game folder first, else as a member of the group files named by the "path" options.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int MAX_OPEN_GROUPED_FILES = 10;
constexpr int GROUP_HEADER_SIZE = 44;
constexpr int GROUP_RECORD_SIZE = 49;
constexpr int GROUP_NAME_SIZE = 33;  // at most 32 characters and a zero
constexpr int GROUP_MAGIC_SIZE = 16;
constexpr uint32_t GROUP_MAGIC2 = 0x1A03C9E6;
constexpr uint32_t GROUP_VERSION = 2;
// "QIRN group file" and 0x1A.
extern const uint8_t GROUP_MAGIC[GROUP_MAGIC_SIZE];

// Empties the table of open members and scans the group files of Options.groupPaths (fatal
// when one is missing or damaged). Returns 1.
int InitGroupFiles();
// Closes the members still open and frees the directories.
void FreeGroupFiles();
// Members entered into the group directory.
int GetGroupMemberCount();

// A data-file handle: a buffered stream standing at the data, or nullptr. Members open only
// with mode "rb"; at most 10 at once (one more is fatal).
FILE* OpenDataFile(const char* name, const char* mode);
// Like fread, but never beyond a member's end: only whole items that fit are read.
size_t ReadDataFile(void* buffer, size_t itemSize, size_t itemCount, FILE* stream);
// Like fseek (0 or -1); for a member, SEEK_SET and SEEK_END mean its start and end, and no
// position before its start is taken.
int SeekDataFile(FILE* stream, int64_t offset, int origin);
// The position, from the member's start for a member.
int64_t TellDataFile(FILE* stream);
int64_t GetDataFileLength(FILE* stream);
// Non-zero at the end: no bytes of a member left, or the stream's end-of-file indicator.
int IsDataFileEof(FILE* stream);
// Removes the stream from the table of open members and closes it.
void CloseDataFile(FILE* stream);

// Order of the group directory: unsigned bytes after mapping A-Z to a-z ("\" as "/").
int CompareGroupNames(const char* a, const char* b);

// Finding data files by a DOS pattern ("?" one character, "*" up to the next dot): first the
// plain files of the pattern's folder that have one of the wanted attribute bits, then (while
// group lookup is enabled) the members in name order, when the pattern has no folder part or
// names the start folder. One find runs at a time; a nested one disables the group part.
constexpr uint32_t DATA_ATTR_READONLY = 0x01;
constexpr uint32_t DATA_ATTR_SUBDIR = 0x10;
constexpr uint32_t DATA_ATTR_ARCHIVE = 0x20;  // a plain file
constexpr int DATA_FIND_DONE = 18;
constexpr int DATA_FIND_NAME_SIZE = 260;

struct DataFindRecord {
  uint32_t attributes;
  int64_t size;
  int64_t modified;  // seconds; left as it was for a member
  char name[DATA_FIND_NAME_SIZE];
};

// 0 and the first entry in *record, or DATA_FIND_DONE.
int FindFirstDataFile(const char* pattern, uint32_t attributeMask, DataFindRecord* record);
int FindNextDataFile(DataFindRecord* record);
void CloseDataFind();
// 1 when the name matches the pattern (without regard to case).
int MatchDosPattern(const char* pattern, const char* name);
