// The scratch folder a fuzz target works in: the harness writes its input files into the
// current folder, so the target moves into a folder of its own first. libFuzzer reads its
// arguments after LLVMFuzzerInitialize, so relative corpus folders and the place of crash
// files are made absolute here, against the folder the target was started in.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline std::string StartFolder() {
  static std::string folder = [] {
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".");
  }();
  return folder;
}

inline void EnterFuzzFolder(int* argc, char*** argv) {
  std::string start = StartFolder();
  static std::vector<std::string> strings;
  static std::vector<char*> args;
  strings.reserve(*argc + 1);
  bool prefix = false;
  for (int i = 0; i < *argc; i++) {
    std::string a = (*argv)[i];
    if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/') a = start + "/" + a;
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-merge_control_file=", "-dict="})
      if (a.rfind(flag, 0) == 0 && a.size() > std::strlen(flag) && a[std::strlen(flag)] != '/')
        a = flag + start + "/" + a.substr(std::strlen(flag));
    prefix = prefix || a.rfind("-artifact_prefix=", 0) == 0;
    strings.push_back(a);
  }
  if (!prefix) strings.push_back("-artifact_prefix=" + start + "/");
  for (std::string& s : strings) args.push_back(s.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(strings.size());
  *argv = args.data();
  static char folder[] = "/tmp/qirn-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  });
}
