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

namespace {

// The components of a name from game data, "\\" read as "/", and the path they make as they
// stand; false for an absolute name or one with a ".." component.
bool SplitGameName(const char* name, std::vector<std::string>* parts, std::string* exact) {
  if (!name || !*name) return false;
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  // "/x" and "C:x" are absolute; game data names only files inside the game folder.
  if (text[0] == '/') return false;
  if (text.size() >= 2 && text[1] == ':') return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts->push_back(part);
    start = end + 1;
  }
  if (parts->empty()) return false;
  for (size_t i = 0; i < parts->size(); ++i) *exact += (i ? "/" : "") + (*parts)[i];
  return true;
}

// The regular file that the components name: the exact path first, else each component matched
// in its folder's listing.
bool ResolveGameParts(const std::vector<std::string>& parts, const std::string& exact, std::string* path) {
  if (IsRegularFile(exact)) {
    *path = exact;
    return true;
  }
  path->clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string found;
    if (!FindInFolder(*path, parts[i], &found)) return false;
    *path += (i ? "/" : "") + found;
  }
  return IsRegularFile(*path);
}

}  // namespace

int ResolveGameFileName(const char* name, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  std::vector<std::string> parts;
  std::string exact, path;
  if (!SplitGameName(name, &parts, &exact) || !ResolveGameParts(parts, exact, &path)) return 0;
  if (path.size() + 1 > static_cast<size_t>(outSize)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

namespace {

// True when SplitGameName would give the name back unchanged: relative, without "\\", and
// without empty, "." or ".." components.
bool IsNormalGameName(const char* name) {
  if (!name || !*name || name[0] == '/' || name[1] == ':' || std::strlen(name) >= static_cast<size_t>(GAME_PATH_SIZE))
    return false;
  for (const char* p = name;;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    const size_t n = static_cast<size_t>(end - p);
    if (*end == '\\' || n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!*end) return true;
    p = end + 1;
  }
}

// The regular file at `path` opened to read, with its length; nullptr for anything else.
FILE* OpenRegularFile(const char* path, const char* mode, int64_t* length) {
  // Opened without waiting: a FIFO or a device of that name must not hold the open (it is
  // refused below); a regular file ignores the flag.
  const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
  const int fd = open(path, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    return nullptr;
  }
  if (length) *length = st.st_size;
  return f;
}

}  // namespace

FILE* OpenGameFile(const char* name, const char* mode, int64_t* length) {
  if (!mode) return nullptr;
  // A name is mostly written as it stands, and opening to read neither creates nor truncates:
  // the exact path is opened at once, and one fstat of it tells both that it is a regular file
  // and its length (a stat of the path before the open would walk the path twice).
  const bool reading = mode[0] == 'r';
  const bool normal = IsNormalGameName(name);
  if (reading && normal) {
    if (FILE* f = OpenRegularFile(name, mode, length)) return f;
  }
  std::vector<std::string> parts;
  std::string exact, path;
  if (!SplitGameName(name, &parts, &exact)) return nullptr;
  if (reading && !normal && exact.size() < static_cast<size_t>(GAME_PATH_SIZE)) {
    if (FILE* f = OpenRegularFile(exact.c_str(), mode, length)) return f;
  }
  struct stat st;
  if (!ResolveGameParts(parts, exact, &path) || path.size() + 1 > static_cast<size_t>(GAME_PATH_SIZE)) return nullptr;
  FILE* f = std::fopen(path.c_str(), mode);
  if (f && length) *length = fstat(fileno(f), &st) == 0 ? st.st_size : -1;
  return f;
}

void ResetGameFolderCache() { g_folders = FolderCache{}; }

namespace {

FileWriteFault g_writeFault;

// The scratch file beside `path`, with the target's permissions (or the umask's for a new file).
int OpenScratchBeside(const char* path, char* scratchOut, size_t scratchSize) {
  const char* slash = std::strrchr(path, '/');
  std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
  std::string base = slash ? std::string(slash + 1) : std::string(path);
  // The scratch file sits beside the target, so the rename stays inside one file system.
  std::string scratch = folder + "." + base + ".XXXXXX";
  if (scratch.size() >= scratchSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(scratchOut, scratch.c_str(), scratch.size() + 1);
  int fd = mkstemp(scratchOut);
  if (fd < 0) return -1;
  struct stat st;
  if (stat(path, &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

// Writes all of the bytes or fails with errno set; the injected fault stands in for a full disk.
bool FaultApplies(const char* path) {
  if (g_writeFault.afterBytes < 0) return false;
  if (!g_writeFault.onlyFile) return true;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, g_writeFault.onlyFile) == 0;
}

bool WriteAll(int fd, const uint8_t* data, size_t size, bool faulty) {
  size_t done = 0;
  while (done < size) {
    size_t n = size - done;
    if (faulty) {
      uint64_t left = g_writeFault.afterBytes > static_cast<int64_t>(done) ? g_writeFault.afterBytes - done : 0;
      if (left == 0) {
        if (g_writeFault.hook) g_writeFault.hook();
        errno = g_writeFault.error ? g_writeFault.error : ENOSPC;
        return false;
      }
      if (n > left) n = static_cast<size_t>(left);
    }
    ssize_t w = write(fd, data + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

void SetFileWriteFault(const FileWriteFault& fault) { g_writeFault = fault; }

int BeginFileReplacement(FileReplacement* r, const char* path, const void* data, size_t size) {
  if (!r) return 0;
  *r = FileReplacement{};
  if (!path || !*path || std::strlen(path) >= sizeof r->target) {
    r->error = ENAMETOOLONG;
    return 0;
  }
  std::memcpy(r->target, path, std::strlen(path) + 1);
  int fd = OpenScratchBeside(path, r->scratch, sizeof r->scratch);
  if (fd < 0) {
    r->error = errno;
    r->scratch[0] = 0;
    return 0;
  }
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size, FaultApplies(path));
  // Flushed to the disk before it may replace anything: a crash leaves the old file or the new.
  if (ok && fsync(fd) != 0) ok = false;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(r->scratch);
    r->scratch[0] = 0;
    r->error = saved ? saved : EIO;
    return 0;
  }
  r->ready = 1;
  return 1;
}

int CommitFileReplacement(FileReplacement* r) {
  if (!r || !r->ready) return 0;
  r->ready = 0;
  if (std::rename(r->scratch, r->target) != 0) {
    r->error = errno;
    unlink(r->scratch);
    r->scratch[0] = 0;
    return 0;
  }
  r->scratch[0] = 0;
  SyncFolderOf(r->target);
  return 1;
}

int CommitFileReplacements(FileReplacement* list, int count, int* failed) {
  if (failed) *failed = -1;
  // The renames of one folder reach the disk with one sync of it, after the last of them.
  std::vector<std::string> folders, targets;
  int ok = 1;
  for (int i = 0; i < count; ++i) {
    FileReplacement* r = &list[i];
    if (!r->ready) continue;
    if (!ok) {
      CancelFileReplacement(r);
      continue;
    }
    r->ready = 0;
    if (std::rename(r->scratch, r->target) != 0) {
      r->error = errno;
      unlink(r->scratch);
      r->scratch[0] = 0;
      if (failed) *failed = i;
      ok = 0;
      continue;
    }
    r->scratch[0] = 0;
    const char* slash = std::strrchr(r->target, '/');
    std::string folder = slash ? std::string(r->target, static_cast<size_t>(slash - r->target) + 1) : std::string();
    bool seen = false;
    for (const std::string& f : folders) seen |= f == folder;
    if (!seen) {
      folders.push_back(folder);
      targets.push_back(r->target);
    }
  }
  for (const std::string& target : targets) SyncFolderOf(target.c_str());
  return ok;
}

void CancelFileReplacement(FileReplacement* r) {
  if (!r || !r->ready) return;
  r->ready = 0;
  unlink(r->scratch);
  r->scratch[0] = 0;
}

int ReplaceFileAtomically(const char* path, int (*writeContent)(FILE* out, void* context), void* context) {
  if (!path || !*path || !writeContent) return 0;
  // "." + the name + ".XXXXXX" and its zero fit in the path's length and 16 more.
  std::vector<char> scratchPath(std::strlen(path) + 16);
  int fd = OpenScratchBeside(path, scratchPath.data(), scratchPath.size());
  if (fd < 0) return 0;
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
  FileReplacement r;
  if (!BeginFileReplacement(&r, path, data, size)) {
    errno = r.error;
    return 0;
  }
  if (!CommitFileReplacement(&r)) {
    errno = r.error;
    return 0;
  }
  return 1;
}
