/*
 * Reads definition files line by line and passes each value to the handler of its keyword. A line
 * is first normalized in place, then compared with the records of KeywordList from newest to
 * oldest, and the matching handler gets the text after the separator. Keywords must therefore be
 * added before a file is read. ParseConstantDefinitions puts named constants into the same list,
 * where LookupConstant finds them, and FreeKeywords drops both kinds.
 */
#include "core/keywords.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/diagnostics.h"
#include "core/names.h"

Keyword* KeywordList = nullptr;

namespace {

bool IsNameByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}


void ReportLine(int line, const char* fileName) {
  Log(LOG_ALWAYS, "\nChyba na radku %i pri cteni ze souboru:%s \n", line, fileName);
}

void SetError(char* errorText, int errorSize, const char* message) {
  if (errorText && errorSize > 0) std::snprintf(errorText, static_cast<size_t>(errorSize), "%s", message);
}

}  // namespace

void ResetKeywords() { FreeKeywords(); }

void AddKeyword(const char* name, KeywordHandler handler) {
  Keyword* k = new (std::nothrow) Keyword{};
  if (!k) Fatal("Out of memory adding keyword: %s\n", name);
  // Names of up to 30 characters pass, so the strcpy below fits the 32 bytes.
  if (std::strlen(name) >= KEYWORD_NAME_SIZE - 1) {
    delete k;
    Fatal("\nPrilis dlouhe klicove slovo: %s\n", name);
  }
  k->handler = handler;
  std::strcpy(k->name, name);
  k->next = KeywordList;
  KeywordList = k;
}

void FreeKeywords() {
  while (KeywordList) {
    Keyword* next = KeywordList->next;
    delete KeywordList;
    KeywordList = next;
  }
}

// Works in place, as the output is never longer than the input read so far. The line quit = F10 ;
// x becomes quit=F10, while two words parted by blanks keep one of them.
void NormalizeDefinitionLine(char* line) {
  unsigned char* in = reinterpret_cast<unsigned char*>(line);
  unsigned char* out = in;
  unsigned char prev = 0;  // the byte before the current one in the input
  for (; *in && *in != ';'; prev = *in, ++in) {
    unsigned char c = *in;
    if (c <= 32) continue;
    // One blank survives between two kept bytes that a blank separated, unless either is "=".
    // The blank was dropped from the input, so there is always room for it.
    if (prev == ' ' && out != reinterpret_cast<unsigned char*>(line) && c != '=' && out[-1] != '=') *out++ = ' ';
    *out++ = c;
  }
  *out = 0;
}

int MatchKeyword(const char* line, const char* name) {
  int i = 0;
  for (; name[i]; ++i) {
    unsigned char l = static_cast<unsigned char>(line[i]);
    unsigned char n = static_cast<unsigned char>(name[i]);
    // The end of the line never matches (a blank in a name would otherwise match it).
    if (!l || (l != n && l != (n ^ 0x20))) return 0;
  }
  if (i == 0) return 0;
  // Keeps quit from matching the start of quitter.
  if (IsNameByte(static_cast<unsigned char>(line[i]))) return 0;
  return i;
}

int ParseDefinitionLine(char* line) {
  NormalizeDefinitionLine(line);
  if (!*line) return 1;
  for (Keyword* k = KeywordList; k; k = k->next) {
    int len = MatchKeyword(line, k->name);
    if (!len) continue;
    // The first matching name decides: with another byte here the line fails and older keywords
    // are not tried.
    if (line[len] != '=' && line[len] != '.') return 0;
    // A named constant has no handler: it cannot take a value from a definition line.
    if (!k->handler) return 0;
    // For quit=F10 len is 4, and the handler gets F10.
    return k->handler(line + len + 1);
  }
  return 0;
}

void ReadDefinitionFile(const char* fileName, const char* header) {
  FILE* f = std::fopen(fileName, "r");
  if (!f) return;
  char line[DEFINITION_LINE_SIZE];
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  // A wrong header is reported, but the remaining lines are still read.
  if (!StartsWithNoCase(line, header)) ReportLine(1, fileName);
  // A line over 249 bytes comes in pieces, each parsed and counted as a line of its own.
  for (int number = 2; std::fgets(line, sizeof line, f); ++number)
    if (ParseDefinitionLine(line) == 0) ReportLine(number, fileName);
  std::fclose(f);
}

void ReadConfiguration() { ReadDefinitionFile(CONFIGURATION_FILE, CONFIGURATION_FILE); }

bool ScanIntValue(const char* text, int32_t* out, const char** end) {
  char* stop = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &stop, 0);
  // Set on failure too, where it equals text; out then stays unchanged.
  if (end) *end = stop;
  if (stop == text) return false;
  // 4294967295 becomes 2147483647 instead of wrapping to -1.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return true;
}

int32_t LookupConstant(const char* name) {
  for (Keyword* k = KeywordList; k; k = k->next)
    if (SameNameNoCase(k->name, name)) return k->value;
  // No constant is below 1, so 0 can stand for not found.
  return 0;
}

// Stops at the first bad line; constants from the lines before it stay in the list.
int ParseConstantDefinitions(char* text, char* errorText, int errorSize) {
  if (!text) {
    SetError(errorText, errorSize, "empty");
    return 1;
  }
  int number = 1;
  char* p = text;
  while (*p) {
    char* lf = std::strchr(p, '\n');
    if (lf) *lf = 0;
    const char* error = nullptr;
    const char* s = p;
    while (*s == ' ') ++s;
    const char* id = s;
    while (static_cast<unsigned char>(*s) > 32 && *s != '=') ++s;
    size_t idLen = static_cast<size_t>(s - id);
    char name[KEYWORD_NAME_SIZE] = {};
    int32_t value = 0;
    // An empty line between two definitions fails here as well, so A=1, an empty line and B=2 give
    // the result 2.
    if (*s != ' ' && *s != '=') {
      error = "missing '='";
    } else if (idLen > KEYWORD_NAME_SIZE - 1) {
      error = "too long identifier";
    } else {
      std::memcpy(name, id, idLen);
      // A keyword with a handler has value 0, so its name does not count as defined.
      if (LookupConstant(name) > 0) {
        error = "already defined";
      } else {
        while (*s == ' ') ++s;
        if (*s != '=') {
          error = "missing '='";
        } else {
          ++s;
          while (*s == ' ') ++s;
          if (!*s) {
            error = "missing value";
          } else if (!ScanIntValue(s, &value) || value < 1) {
            error = "low value";
          } else {
            Keyword* k = new (std::nothrow) Keyword{};
            if (!k) {
              error = "out of memory";
            } else {
              std::memcpy(k->name, name, sizeof name);
              k->value = value;
              k->next = KeywordList;
              KeywordList = k;
            }
          }
        }
      }
    }
    // Done before the return below, so the caller gets the text back as it was.
    if (lf) *lf = '\n';
    if (error) {
      SetError(errorText, errorSize, error);
      return number;
    }
    if (!lf) break;
    p = lf + 1;
    ++number;
  }
  return 0;
}
