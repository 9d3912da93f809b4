// qirntool: data tooling for game makers and tests.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: qirntool COMMAND ...\n");
    return 2;
  }
  std::fprintf(stderr, "qirntool: unknown command\n");
  return 2;
}
