// The keyword list and the reader of definition files: text files whose lines are a keyword,
// "=" (or ".") and a value, such as "qirn.cfg". The list holds one vocabulary at a time; the
// named constants of a dialog definition live in it too (records without a handler).
#pragma once
#include <cstdint>

constexpr int KEYWORD_NAME_SIZE = 32;
constexpr int DEFINITION_LINE_SIZE = 250;  // lines are read in pieces of at most 249 bytes
constexpr const char* CONFIGURATION_FILE = "qirn.cfg";

// Not 0 when the handler accepts the value.
using KeywordHandler = int32_t (*)(const char* value);

struct Keyword {
  Keyword* next;  // the next older record, or none
  char name[KEYWORD_NAME_SIZE];
  KeywordHandler handler;  // none for a named constant
  int32_t value;           // a named constant's value (1 or more)
};

// The newest record; records are pushed in front, so the newest keyword is tried first.
extern Keyword* KeywordList;

// Frees every registered keyword: the list is empty, as at start.
void ResetKeywords();
void AddKeyword(const char* name, KeywordHandler handler);
// Frees every record and empties the list.
void FreeKeywords();

void NormalizeDefinitionLine(char* line);
// The length of `name` when `line` starts with it (letters without regard to case) and the
// byte after it is not a digit, an ASCII letter or a byte of 0x80 or more; else 0.
int MatchKeyword(const char* line, const char* name);
// 1 for an empty line, the handler's result for a matched line, else 0.
int ParseDefinitionLine(char* line);
void ReadDefinitionFile(const char* fileName, const char* header);
void ReadConfiguration();

// The named constants of a text ("identifier = value" lines): 0 on success, else the number
// of the failing line with its message in errorText (errorSize bytes).
int ParseConstantDefinitions(char* text, char* errorText, int errorSize);
int32_t LookupConstant(const char* name);

// Reads a signed integer the way "%i" does (decimal, 0x hexadecimal, 0 octal, leading blanks
// and a sign allowed), clamped to 32 bits; false when the text holds no number.
bool ScanIntValue(const char* text, int32_t* out, const char** end = nullptr);

// The configuration vocabulary of the engine options, in the order of the option table
// (defined with the option handlers in options.cpp).
void RegisterOptions();
