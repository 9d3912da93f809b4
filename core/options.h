// The engine options: set only while "qirn.cfg" is read, read directly by the code that uses them.
#pragma once
#include <cstdint>

constexpr int MAX_GROUP_PATHS = 20;
constexpr int GROUP_PATH_SIZE = 256;
constexpr int OPTION_WORD_SIZE = 100;

struct EngineOptions {
  int optimizeway = 1;
  int optimizedraw = 1;
  int slowcomp = 0;
  int debug = 0;
  int sound = 0;
  int normalize_sample = 1;
  int normalize_speed = 1;
  int oldscr = 0;
  int loglevel = 1;
  int freemem = 0;
  uint8_t transparency[3] = {0, 0, 0};  // R, G, B
  int precisemove = 1;
  uint8_t shadow_min[3] = {0, 0, 0};
  uint8_t shadow_max[3] = {0, 0, 0};
  int fade_type = 0;
  int videomem = 1;
  int loguseractions = 0;
  int widevideo = 1;
  int film_test = 0;
  int film_yuy2 = 0;
  int film_switch = 1;
  int charset = 1250;
  char empty_slot[OPTION_WORD_SIZE] = "empty slot";
  int force_soft_indent = 0;
  int debugging = 1;
  // Group files named by "path" lines, in the order of the lines.
  char groupPaths[MAX_GROUP_PATHS][GROUP_PATH_SIZE] = {};
  int groupPathCount = 0;
};

extern EngineOptions Options;

// Every option back to its default.
void ResetOptions();
