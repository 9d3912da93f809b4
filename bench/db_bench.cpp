// FindDbItem over a 10,000-row index against std::lower_bound over the same sorted names
// (vs_reference: std::lower_bound's time over ours).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/database.h"

namespace {

constexpr int ROWS = 10000;
constexpr int QUERIES = 1024;

// Folds ASCII capitals only, 'A' (65) to 'a' (97); other bytes stay as they are.
int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Compares folded bytes, and a name that is a prefix of another comes first. The sort and the
// reference search must share this order, or lower_bound would look in the wrong half.
bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = Fold(static_cast<unsigned char>(a[i])), cb = Fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

struct Fixture {
  std::string path;
  DbFile* db = nullptr;
  std::vector<std::string> sorted;
  std::vector<std::string> queries;
  Fixture() {
    char tmpl[] = "/tmp/qirn-bench-XXXXXX";
    // Only the unique name is needed, so the descriptor is closed at once and the database is
    // created at that path.
    int fd = mkstemp(tmpl);
    close(fd);
    path = tmpl;
    // The cache takes the items' bytes, so building the index does not wait for the disk.
    db = CreateDbFile(path.c_str(), ROWS, 100, ROWS * 4);
    uint32_t x = 12345;
    for (int i = 0; i < ROWS; ++i) {
      char name[32];
      // 7919 shares no factor with 10000, so every number appears once and out of order: 0, 7919,
      // 5838 and so on.
      std::snprintf(name, sizeof name, "%s_Object%05d", (i % 3) ? "scr" : "Obj", i * 7919 % ROWS);
      WriteNewDbItem(db, name, &i, 4);
      sorted.push_back(name);
    }
    std::sort(sorted.begin(), sorted.end(), LessNoCase);
    for (int i = 0; i < QUERIES; ++i) {
      x = x * 214013 + 2531011;
      // Each query is a name that exists, so misses are not measured. The shift drops the
      // generator's low bits, which repeat quickly.
      queries.push_back(sorted[(x >> 8) % ROWS]);
    }
  }
  ~Fixture() {
    DiscardDbFile(&db);
    unlink(path.c_str());
  }
};

void BM_FindDbItem(benchmark::State& state) {
  // Static, so that the index is built once even when the library calls this function several
  // times to settle the iteration count.
  static Fixture f;
  double findSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& q : f.queries) {
      int found;
      benchmark::DoNotOptimize(FindDbItem(f.db, q.c_str(), &found));
    }
    auto t1 = std::chrono::steady_clock::now();
    for (const std::string& q : f.queries)
      benchmark::DoNotOptimize(std::lower_bound(f.sorted.begin(), f.sorted.end(), q, LessNoCase));
    auto t2 = std::chrono::steady_clock::now();
    findSeconds += std::chrono::duration<double>(t1 - t0).count();
    baseSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
  // Above 1 means FindDbItem was the faster.
  state.counters["vs_reference"] = findSeconds > 0 ? baseSeconds / findSeconds : 0;
}
BENCHMARK(BM_FindDbItem);

}  // namespace
