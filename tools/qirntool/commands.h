// The commands of qirntool: each takes the words after its own name (argv[0] is the command).
// Returns the exit status: 0 done, 1 failed, 2 wrong usage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

int RunAdbCommand(int argc, char** argv);
int RunGroupCommand(int argc, char** argv);
int RunAsmCommand(int argc, char** argv);
int RunDisasmCommand(int argc, char** argv);
int RunOpcodesCommand(int argc, char** argv);
int RunPicCommand(int argc, char** argv);
int RunRegionCommand(int argc, char** argv);
int RunPatchCommand(int argc, char** argv);
int RunChrCommand(int argc, char** argv);

// Helpers the commands share.
bool ReadToolFile(const char* path, std::vector<uint8_t>* bytes);
bool WriteToolFile(const char* path, const std::vector<uint8_t>& bytes);
int ToolFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ToolUsage(const char* usage);
