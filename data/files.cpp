#include "core/names.h"
#include "data/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FOLDER_CACHE_SIZE = 32;

// One cached folder listing; a folder whose identity or modification time changed is read anew.
struct FolderListing {
  std::string path;  // as used in lookups ("" is the current folder)
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified = {};
  std::vector<std::string> names;
  unsigned lastUse = 0;
  bool used = false;
};

struct FolderCache {
  FolderListing slots[FOLDER_CACHE_SIZE];
  unsigned clock = 0;
};

FolderCache g_folders;


const FolderListing* GetFolderListing(const std::string& folder) {
  struct stat st;
  const char* statPath = folder.empty() ? "." : folder.c_str();
  if (stat(statPath, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  FolderListing* slot = nullptr;
  for (FolderListing& f : g_folders.slots)
    if (f.used && f.path == folder) slot = &f;
  if (slot && slot->device == st.st_dev && slot->inode == st.st_ino &&
      slot->modified.tv_sec == st.st_mtim.tv_sec && slot->modified.tv_nsec == st.st_mtim.tv_nsec) {
    slot->lastUse = ++g_folders.clock;
    return slot;
  }
  if (!slot) {
    slot = &g_folders.slots[0];
    for (FolderListing& f : g_folders.slots) {
      if (!f.used) {
        slot = &f;
        break;
      }
      if (f.lastUse < slot->lastUse) slot = &f;
    }
  }
  DIR* dir = opendir(statPath);
  if (!dir) return nullptr;
  slot->used = true;
  slot->path = folder;
  slot->device = st.st_dev;
  slot->inode = st.st_ino;
  slot->modified = st.st_mtim;
  slot->names.clear();
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    slot->names.emplace_back(e->d_name);
  }
  closedir(dir);
  slot->lastUse = ++g_folders.clock;
  return slot;
}

// The entry of `folder` that `component` names: the exact name first, else the first match
// without regard to case in byte order (so the choice does not depend on the listing's order).
bool FindInFolder(const std::string& folder, const std::string& component, std::string* found) {
  const FolderListing* listing = GetFolderListing(folder);
  if (!listing) return false;
  const std::string* best = nullptr;
  for (const std::string& n : listing->names) {
    if (n == component) {
      *found = n;
      return true;
    }
    if (SameNameNoCase(n.c_str(), component.c_str()) && (!best || n < *best)) best = &n;
  }
  if (!best) return false;
  *found = *best;
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int WriteBytes(FILE* out, void* context) {
  auto* bytes = static_cast<std::pair<const void*, size_t>*>(context);
  if (bytes->second == 0) return 1;
  return std::fwrite(bytes->first, 1, bytes->second, out) == bytes->second;
}

void SyncFolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string(".");
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

int ResolveGameFileName(const char* name, char* out, int outSize) {
  if (!name || !*name || !out || outSize <= 0) return 0;
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  // "/x" and "C:x" are absolute; game data names only files inside the game folder.
  if (text[0] == '/') return 0;
  if (text.size() >= 2 && text[1] == ':') return 0;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") return 0;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return 0;
  std::string exact;
  for (size_t i = 0; i < parts.size(); ++i) exact += (i ? "/" : "") + parts[i];
  std::string path;
  if (IsRegularFile(exact)) {
    path = exact;
  } else {
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string found;
      if (!FindInFolder(path, parts[i], &found)) return 0;
      path += (i ? "/" : "") + found;
    }
    if (!IsRegularFile(path)) return 0;
  }
  if (path.size() + 1 > static_cast<size_t>(outSize)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

FILE* OpenGameFile(const char* name, const char* mode) {
  char path[GAME_PATH_SIZE];
  if (!ResolveGameFileName(name, path, sizeof path)) return nullptr;
  return std::fopen(path, mode);
}

void ResetGameFolderCache() { g_folders = FolderCache{}; }

int ReplaceFileAtomically(const char* path, int (*writeContent)(FILE* out, void* context), void* context) {
  if (!path || !*path || !writeContent) return 0;
  // The scratch file sits beside the target, so the rename stays inside one file system.
  const char* slash = std::strrchr(path, '/');
  std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
  std::string base = slash ? std::string(slash + 1) : std::string(path);
  std::string scratch = folder + "." + base + ".XXXXXX";
  std::vector<char> scratchPath(scratch.begin(), scratch.end());
  scratchPath.push_back(0);
  int fd = mkstemp(scratchPath.data());
  if (fd < 0) return 0;
  struct stat st;
  if (stat(path, &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  FILE* out = fdopen(fd, "wb+");
  if (!out) {
    close(fd);
    unlink(scratchPath.data());
    return 0;
  }
  int ok = writeContent(out, context) == 1;
  if (ok && std::fflush(out) != 0) ok = 0;
  if (ok && fsync(fileno(out)) != 0) ok = 0;
  if (std::fclose(out) != 0) ok = 0;
  if (ok && std::rename(scratchPath.data(), path) != 0) ok = 0;
  if (!ok) {
    int saved = errno;
    unlink(scratchPath.data());
    errno = saved;
    return 0;
  }
  SyncFolderOf(path);
  return 1;
}

int ReplaceFileWithBytes(const char* path, const void* data, size_t size) {
  std::pair<const void*, size_t> bytes(data, size);
  return ReplaceFileAtomically(path, WriteBytes, &bytes);
}
