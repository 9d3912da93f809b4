// The script assembler and disassembler: a text form of script objects that a person can
// write, turned into object records (and back). Shared by qirntool and the tests.
#pragma once
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/object_code.h"
#include "script/opcodes.h"

struct AsmObject {
  std::string name;
  int32_t kind = OBJECT_KIND_OBJECT;
  int32_t withCount = 0;
  uint16_t headWord = 0;
  std::vector<std::string> strings;
  std::vector<uint8_t> code;  // the instructions after the header and the strings
  // For listings: each source line that emitted code, and where its code begins in `code`.
  std::vector<std::pair<int, size_t>> lines;
  // Each `with "name"` handler written in the source: its line and name. The engine gives
  // such a handler one of the object's "with" slots, so a handler beyond them never runs.
  std::vector<std::pair<int, std::string>> withHandlers;
  // The line of `end` when the declarations do not end with stop (or a jump): the engine then
  // runs past the code ("Invalid instruction pointer"). 0 when they do, or end in raw code.
  int declarationsRunOffAt = 0;
};

namespace asmdetail {

struct Token {
  enum Kind { WORD, STRING, OPEN, CLOSE } kind;
  std::string text;
};

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line; ';' starts a comment outside strings.
inline bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
  size_t i = 0, n = line.size();
  while (i < n) {
    char c = line[i];
    if (IsSpace(c)) { ++i; continue; }
    if (c == ';') break;
    if (c == '{') { out->push_back({Token::OPEN, "{"}); ++i; continue; }
    if (c == '}') { out->push_back({Token::CLOSE, "}"}); ++i; continue; }
    if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') { closed = true; break; }
        if (d == '\\' && i < n) {
          char e = line[i++];
          if (e == 'n') s += '\n';
          else if (e == 't') s += '\t';
          else if (e == 'x' && i + 1 < n + 1) {
            std::string hex = line.substr(i, 2);
            i += hex.size();
            s += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
          } else s += e;
          continue;
        }
        s += d;
      }
      if (!closed) { *error = "unterminated string"; return false; }
      out->push_back({Token::STRING, s});
      continue;
    }
    size_t start = i;
    while (i < n && !IsSpace(line[i]) && line[i] != '{' && line[i] != '}' && line[i] != ';' && line[i] != '"') ++i;
    out->push_back({Token::WORD, line.substr(start, i - start)});
  }
  return true;
}

// A whole word as a number (decimal, 0x hexadecimal, 0 octal); a number past 64 bits is no
// number (strtoll would clamp it).
inline bool ParseNumber(const std::string& s, int64_t* v) {
  if (s.empty()) return false;
  const char* p = s.c_str();
  char* end = nullptr;
  errno = 0;
  long long x = std::strtoll(p, &end, 0);
  if (*end || errno == ERANGE) return false;
  *v = x;
  return true;
}

// The values an operand of `bytes` bytes takes: its signed range, and for 32 bits also the
// unsigned one (0xFFFFFFFF is the bit pattern of -1), so nothing is cut silently.
struct Range {
  int64_t low, high;
};
inline constexpr Range kI8{-128, 127}, kU8{0, 255}, kI16{-32768, 32767}, kU16{0, 65535},
    kI32{-2147483648LL, 4294967295LL};
inline bool InRange(int64_t v, Range r) { return v >= r.low && v <= r.high; }
inline std::string RangeText(Range r) { return std::to_string(r.low) + ".." + std::to_string(r.high); }

inline std::string Lower(std::string s) {
  for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

struct Fixup {
  size_t at;      // where the i16 goes
  size_t after;   // the end of the instruction
  std::string label;
  int line;
};

struct Block {
  size_t lenAt;
  size_t start;
};

class Assembler {
 public:
  // Reports every error of the text (up to kMaxErrors), each "file:line: what" on a line
  // of its own; false when there was one.
  bool Run(const std::string& text, const std::string& file, std::vector<AsmObject>* out, std::string* error) {
    file_ = file;
    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size() && errors_ < kMaxErrors) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      std::string line = text.substr(pos, nl - pos);
      pos = nl + 1;
      line_ = ++lineNo;
      std::vector<Token> t;
      std::string e;
      if (!Tokenize(line, &t, &e)) {
        Report(e);
        if (nl == text.size()) break;
        continue;
      }
      // A line may hold several statements: a block's opening brace ends one, a closing
      // brace is one of its own ("with "oil" { stop }").
      std::vector<Token> part;
      for (size_t k = 0; k <= t.size(); ++k) {
        bool flush = k == t.size() || t[k].kind == Token::CLOSE;
        if (flush && !part.empty()) {
          Statement(part, out);
          part.clear();
        }
        if (k == t.size()) break;
        part.push_back(t[k]);
        if (t[k].kind == Token::CLOSE || t[k].kind == Token::OPEN) {
          Statement(part, out);
          part.clear();
        }
      }
      if (nl == text.size()) break;
    }
    if (errors_ < kMaxErrors && inObject_) ReportNoEnd("");
    if (errors_ == 0) return true;
    // In line order: a label's errors are found at the object's end.
    std::stable_sort(reports_.begin(), reports_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    error->clear();
    for (const auto& r : reports_) *error += (error->empty() ? "" : "\n") + r.second;
    if (errors_ >= kMaxErrors) *error += "\n" + file_ + ": too many errors, stopped at line " + std::to_string(line_);
    return false;
  }

  private:
  static constexpr int kMaxErrors = 20;
  std::string file_, error_;
  std::vector<std::pair<int, std::string>> reports_;
  int line_ = 0, errors_ = 0;
  int objectLine_ = 0;  // where the open object began
  bool inObject_ = false;
  bool objectBroken_ = false;  // an error in this object: it is checked on but not kept
  // The last statement of the declarations themselves (outside every handler block): its
  // opcode, -1 for none or a push, and whether it was raw code (bytes, op).
  int lastDeclarationOp_ = -1;
  bool lastDeclarationRaw_ = false;
  void NoteDeclaration(int op, bool raw) {
    if (!blocks_.empty()) return;
    lastDeclarationOp_ = op;
    lastDeclarationRaw_ = raw;
  }
  AsmObject obj_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<Block> blocks_;

  void Report(const std::string& what) {
    reports_.push_back({line_, file_ + ":" + std::to_string(line_) + ": " + what});
    ++errors_;
    if (inObject_) objectBroken_ = true;
  }
  // A missing end belongs to the object left open, not to the line where that shows.
  void ReportNoEnd(const std::string& why) {
    const int at = line_;
    line_ = objectLine_;
    Report("object " + obj_.name + " has no end" + why);
    line_ = at;
  }
  // One statement; on an error, a block it opened still counts as open, so that its closing
  // brace does not report a second error.
  void Statement(const std::vector<Token>& t, std::vector<AsmObject>* out) {
    const size_t blocks = blocks_.size();
    const size_t codeAt = obj_.code.size();
    const bool wasInObject = inObject_;
    const bool ok = Line(t, out);
    if (wasInObject && inObject_ && obj_.code.size() > codeAt &&
        (obj_.lines.empty() || obj_.lines.back().first != line_))
      obj_.lines.push_back({line_, codeAt});
    if (ok) return;
    Report(error_);
    if (inObject_ && t.back().kind == Token::OPEN && blocks_.size() == blocks) blocks_.push_back({kNoBlock, 0});
  }
  static constexpr size_t kNoBlock = static_cast<size_t>(-1);
  bool Error(const std::string& what) {
    error_ = what;
    return false;
  }

  void Emit(uint8_t b) { obj_.code.push_back(b); }
  void Emit16(int32_t v) { Emit(static_cast<uint8_t>(v)); Emit(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8)); }
  void Emit32(int64_t v) { for (int i = 0; i < 4; ++i) Emit(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i))); }

  int Intern(const std::string& s) {
    for (size_t i = 0; i < obj_.strings.size(); ++i)
      if (obj_.strings[i] == s) return static_cast<int>(i);
    obj_.strings.push_back(s);
    return static_cast<int>(obj_.strings.size() - 1);
  }

  void EmitPush(int64_t v) {
    if (v >= -128 && v <= 127) { Emit(OP_PUSH8); Emit(static_cast<uint8_t>(v)); }
    else if (v >= -32768 && v <= 32767) { Emit(OP_PUSH16); Emit16(static_cast<int32_t>(v)); }
    else { Emit(OP_PUSH32); Emit32(v); }
  }

  bool PushArg(const Token& t) {
    if (t.kind == Token::STRING) { EmitPush(Intern(t.text)); return true; }
    int64_t v;
    if (t.kind != Token::WORD || !IsNumberWord(t.text)) return Error("bad argument '" + t.text + "'");
    if (!ParseNumber(t.text, &v) || !InRange(v, kI32))
      return Error("number " + t.text + " out of range (" + RangeText(kI32) + ")");
    // An unsigned 32-bit value is pushed as the signed one of the same bits.
    EmitPush(v > INT32_MAX ? v - 4294967296LL : v);
    return true;
  }

  // A word that is meant as a number (a sign or a digit first), in range or not.
  static bool IsNumberWord(const std::string& w) {
    size_t i = w[0] == '-' || w[0] == '+' ? 1 : 0;
    return i < w.size() && w[i] >= '0' && w[i] <= '9';
  }

  // An operand's number: a string's handle where one may stand, else a number in range.
  bool Operand(const Token& t, Range r, bool strings, int64_t* v) {
    if (strings && t.kind == Token::STRING) *v = Intern(t.text);
    else if (t.kind != Token::WORD || !IsNumberWord(t.text)) return Error("bad number " + t.text);
    else if (!ParseNumber(t.text, v)) *v = r.high + 1;  // past 64 bits: out of range below
    if (!InRange(*v, r)) {
      if (t.kind == Token::STRING) return Error("string handle " + std::to_string(*v) + " out of range (" + RangeText(r) + ")");
      return Error("number " + t.text + " out of range (" + RangeText(r) + ")");
    }
    return true;
  }

  bool Begin(const std::vector<Token>& t) {
    if (inObject_) ReportNoEnd(" (the next object begins at line " + std::to_string(line_) + ")");
    obj_ = AsmObject{};
    objectLine_ = line_;
    labels_.clear();
    fixups_.clear();
    blocks_.clear();
    // The object counts as begun also when its line is wrong, so its statements are checked.
    inObject_ = true;
    objectBroken_ = false;
    lastDeclarationOp_ = -1;
    lastDeclarationRaw_ = false;
    if (t.size() < 2) return Error("object needs a name");
    obj_.name = t[1].text;
    if (obj_.name.size() > 31) return Error("object name longer than 31 characters");
    for (size_t i = 2; i < t.size(); i += 2) {
      if (i + 1 >= t.size()) return Error("missing value after " + t[i].text);
      std::string key = Lower(t[i].text), val = t[i + 1].text;
      int64_t v = 0;
      if (key == "kind") {
        if (Lower(val) == "screen") obj_.kind = OBJECT_KIND_SCREEN;
        else if (Lower(val) == "object") obj_.kind = OBJECT_KIND_OBJECT;
        else if (ParseNumber(val, &v) && InRange(v, kI32)) obj_.kind = static_cast<int32_t>(v);
        else return Error("bad kind " + val);
      } else if (key == "with") {
        if (!ParseNumber(val, &v) || !InRange(v, kI16)) return Error("bad with count " + val + " (" + RangeText(kI16) + ")");
        obj_.withCount = static_cast<int32_t>(v);
      } else if (key == "headword") {
        if (!ParseNumber(val, &v) || !InRange(v, kU16)) return Error("bad head word " + val + " (" + RangeText(kU16) + ")");
        obj_.headWord = static_cast<uint16_t>(v);
      } else return Error("unknown object setting " + t[i].text);
    }
    return true;
  }

  bool End(std::vector<AsmObject>* out) {
    inObject_ = false;
    if (!blocks_.empty()) return Error("handler block not closed");
    const int endLine = line_;
    for (const Fixup& f : fixups_) {
      auto it = labels_.find(f.label);
      line_ = f.line;  // a label's error belongs to the jump that names it
      if (it == labels_.end()) {
        Report("unknown label " + f.label);
        continue;
      }
      int64_t d = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.after);
      if (!InRange(d, kI16)) {
        Report("jump too far to " + f.label);
        continue;
      }
      obj_.code[f.at] = static_cast<uint8_t>(d);
      obj_.code[f.at + 1] = static_cast<uint8_t>(static_cast<uint64_t>(d) >> 8);
    }
    line_ = endLine;
    if (!lastDeclarationRaw_ && lastDeclarationOp_ != OP_END && lastDeclarationOp_ != OP_JUMP)
      obj_.declarationsRunOffAt = endLine;
    if (!objectBroken_) out->push_back(obj_);
    return true;
  }

  static int BlockOpcode(const std::string& w) {
    static const std::map<std::string, int> blocks = {
        {"body", OP_BODY}, {"info", OP_INFO}, {"use", OP_USE}, {"withdefault", OP_WITH_DEFAULT},
        {"with", OP_WITH}, {"move", OP_MOVE}, {"trap", OP_TRAP}, {"throw", OP_THROW}, {"useon", OP_USEON},
        {"doubleuse", OP_DOUBLEUSE}, {"doubleinfo", OP_DOUBLEINFO}, {"doublemove", OP_DOUBLEMOVE},
        {"onkey", OP_ONKEY}};
    auto it = blocks.find(w);
    return it == blocks.end() ? -1 : it->second;
  }

  // The address column that disasm prints ("001b: jz L0024"): four or more hex digits and a
  // colon before a statement. The assembler places the code itself, so the column is skipped.
  static bool IsAddressColumn(const std::vector<Token>& t) {
    if (t.size() < 2 || t[0].kind != Token::WORD) return false;
    const std::string& w = t[0].text;
    if (w.size() < 5 || w.back() != ':') return false;
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(w[i]))) return false;
    return true;
  }

  bool Line(const std::vector<Token>& t0, std::vector<AsmObject>* out) {
    if (IsAddressColumn(t0)) return Line(std::vector<Token>(t0.begin() + 1, t0.end()), out);
    const std::vector<Token>& t = t0;
    const std::string w = t[0].kind == Token::WORD ? Lower(t[0].text) : "";
    if (t[0].kind == Token::CLOSE) {
      if (t.size() != 1) return Error("text after }");
      if (blocks_.empty()) return Error("} without a handler block");
      Block b = blocks_.back();
      blocks_.pop_back();
      if (b.lenAt == kNoBlock) return true;  // its opening line was wrong and reported
      int64_t len = static_cast<int64_t>(obj_.code.size()) - static_cast<int64_t>(b.start);
      if (!InRange(len, kI16)) return Error("handler body too long");
      obj_.code[b.lenAt] = static_cast<uint8_t>(len);
      obj_.code[b.lenAt + 1] = static_cast<uint8_t>(len >> 8);
      return true;
    }
    if (w == "object") return Begin(t);
    if (!inObject_) return Error("statement outside an object");
    if (w == "end" && t.size() == 1) return End(out);
    if (t.size() == 1 && t[0].kind == Token::WORD && t[0].text.size() > 1 && t[0].text.back() == ':') {
      std::string label = t[0].text.substr(0, t[0].text.size() - 1);
      if (labels_.count(label)) return Error("label " + label + " defined twice");
      labels_[label] = obj_.code.size();
      return true;
    }
    if (w == "string") {
      if (t.size() != 2 || t[1].kind != Token::STRING) return Error("string needs one quoted text");
      obj_.strings.push_back(t[1].text);
      return true;
    }
    if (w == "bytes") {
      NoteDeclaration(-1, true);
      for (size_t i = 1; i < t.size(); ++i) {
        int64_t v;
        if (!ParseNumber(t[i].text, &v) || !InRange(v, kU8)) return Error("bad byte " + t[i].text + " (" + RangeText(kU8) + ")");
        Emit(static_cast<uint8_t>(v));
      }
      return true;
    }
    int block = BlockOpcode(w);
    if (block >= 0) {
      NoteDeclaration(block, false);
      return HandlerBlock(block, t);
    }
    // A block that opens after a word that is no handler is a misspelt handler, not an opcode.
    if (t.back().kind == Token::OPEN)
      return Error("unknown handler " + t[0].text +
                   " (body, info, use, withdefault, with, move, trap, throw, useon, doubleinfo, doubleuse, "
                   "doublemove, onkey)");
    if (w == "push" || w == "get") NoteDeclaration(-1, false);
    if (w == "push") {
      if (t.size() != 2) return Error("push needs one value");
      return PushArg(t[1]);
    }
    if (w == "get") {
      if (t.size() != 2 || t[1].kind != Token::STRING) return Error("get needs a quoted variable name");
      int h = Intern(t[1].text);
      if (h < 256) { Emit(OP_GET_VAR8); Emit(static_cast<uint8_t>(h)); }
      else { Emit(OP_GET_VAR16); Emit16(h); }
      return true;
    }
    int op = -1;
    size_t first = 1;
    if (w == "op") {
      int64_t v;
      if (t.size() < 2 || !ParseNumber(t[1].text, &v) || !InRange(v, kU8)) return Error("op needs a number 0..255");
      op = static_cast<int>(v);
      first = 2;
    } else {
      op = FindOpcodeByName(t[0].text.c_str());
      if (op < 0) return Error("unknown opcode " + t[0].text);
    }
    NoteDeclaration(op, w == "op");
    return Instruction(op, t, first);
  }

  bool HandlerBlock(int op, const std::vector<Token>& t) {
    size_t i = 1;
    bool named = op == OP_WITH || op == OP_TRAP || op == OP_ONKEY;
    // A named block pushes its name; without one, the name is what the code pushed before.
    if (named && t.size() >= 2 && t[1].kind == Token::STRING) {
      EmitPush(Intern(t[1].text));
      if (op == OP_WITH) obj_.withHandlers.push_back({line_, t[1].text});
      i = 2;
    }
    if (i < t.size() && t[i].kind == Token::OPEN && i + 1 == t.size()) {
      Emit(static_cast<uint8_t>(op));
      blocks_.push_back({obj_.code.size(), obj_.code.size() + 2});
      Emit16(0);
      return true;
    }
    int64_t len;  // a raw length: "body 12" declares a body of 12 bytes without a block
    if (i + 1 == t.size() && t[i].kind == Token::WORD && IsNumberWord(t[i].text)) {
      if (!Operand(t[i], kI16, false, &len)) return false;
      Emit(static_cast<uint8_t>(op));
      Emit16(static_cast<int32_t>(len));
      return true;
    }
    return Error(t[0].text + " needs { or a length");
  }

  bool Instruction(int op, const std::vector<Token>& t, size_t first) {
    const OpcodeInfo& info = GetOpcodeInfo(op);
    OperandKind kind = info.name ? info.operand : OPND_NONE;
    size_t operandCount = kind == OPND_NONE ? 0 : (kind == OPND_HEADER_JUMP ? 2 : 1);
    if (t.size() < first + operandCount) return Error(std::string("missing operand of ") + t[0].text);
    size_t stackArgs = t.size() - first - operandCount;
    for (size_t i = 0; i < stackArgs; ++i)
      if (!PushArg(t[first + i])) return false;
    const Token* operand = operandCount ? &t[first + stackArgs] : nullptr;
    int64_t v = 0, d = 0;
    switch (kind) {
      case OPND_NONE: break;
      case OPND_HEADER_JUMP:
        if (!Operand(*operand, kU16, false, &v) || !Operand(t[first + stackArgs + 1], kI16, false, &d)) return false;
        break;
      case OPND_DIST:
        if (operand->kind == Token::WORD && IsNumberWord(operand->text) && !Operand(*operand, kI16, false, &v))
          return false;
        break;
      case OPND_LEN: if (!Operand(*operand, kI16, false, &v)) return false; break;
      case OPND_I32: if (!Operand(*operand, kI32, false, &v)) return false; break;
      case OPND_I16: if (!Operand(*operand, kI16, true, &v)) return false; break;
      case OPND_U16: if (!Operand(*operand, kU16, true, &v)) return false; break;
      case OPND_I8: if (!Operand(*operand, kI8, true, &v)) return false; break;
      case OPND_U8: if (!Operand(*operand, kU8, true, &v)) return false; break;
    }
    Emit(static_cast<uint8_t>(op));
    switch (kind) {
      case OPND_NONE: return true;
      case OPND_HEADER_JUMP:
        Emit16(static_cast<int32_t>(v));
        Emit16(static_cast<int32_t>(d));
        return true;
      case OPND_DIST:
        if (operand->kind == Token::WORD && IsNumberWord(operand->text)) { Emit16(static_cast<int32_t>(v)); return true; }
        fixups_.push_back({obj_.code.size(), obj_.code.size() + 2, operand->text, line_});
        Emit16(0);
        return true;
      case OPND_I32: Emit32(v); return true;
      case OPND_LEN: case OPND_I16: case OPND_U16: Emit16(static_cast<int32_t>(v)); return true;
      case OPND_I8: case OPND_U8: Emit(static_cast<uint8_t>(v)); return true;
    }
    return true;
  }
};

inline void Put16(std::vector<uint8_t>& v, size_t at, int32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> 8);
}

inline std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { q += '\\'; q += static_cast<char>(c); }
    else if (c == '\n') q += "\\n";
    else if (c < 32 || c == 127) { char b[8]; std::snprintf(b, sizeof b, "\\x%02x", c); q += b; }
    else q += static_cast<char>(c);
  }
  return q + "\"";
}

}  // namespace asmdetail

// Assembles the text of one source file into objects; false with every error found (at most
// 20), one "file:line: what" a line.
inline bool AssembleText(const std::string& text, const std::string& file, std::vector<AsmObject>* out,
                         std::string* error) {
  asmdetail::Assembler a;
  return a.Run(text, file, out, error);
}

// Where the object's instructions begin in its code image: after the leading jump, the header,
// the string table and the strings. Engine messages give addresses in the image ("addr 001b").
inline size_t CodeStartInImage(const AsmObject& o) {
  size_t at = CODE_HEADER_OFFSET + CODE_STRINGS_BIAS + o.strings.size() * STRING_ENTRY_SIZE;
  for (const std::string& s : o.strings) at += s.size() + 1;
  return at;
}

// An address as the engine's messages print it: four lower-case hex digits (more when needed).
inline std::string AddressText(size_t at) {
  char b[24];
  std::snprintf(b, sizeof b, "%04zx", at);
  return b;
}

// The code image: the leading jump, the header, the string table and strings, the code.
inline bool BuildCodeImage(const AsmObject& o, std::vector<uint8_t>* image, std::string* error) {
  const size_t table = CODE_HEADER_OFFSET + CODE_STRINGS_BIAS;  // X = 0
  size_t strings = table + o.strings.size() * STRING_ENTRY_SIZE;
  std::vector<uint8_t> v(strings, 0);
  v[0] = OP_HEADER_JUMP;
  for (size_t i = 0; i < o.strings.size(); ++i) {
    size_t at = v.size() - table;
    if (at > 0xFFFF) { *error = o.name + ": strings too long"; return false; }
    asmdetail::Put16(v, table + i * STRING_ENTRY_SIZE, static_cast<int32_t>(at));
    v.insert(v.end(), o.strings[i].begin(), o.strings[i].end());
    v.push_back(0);
  }
  size_t codeStart = v.size();
  v.insert(v.end(), o.code.begin(), o.code.end());
  if (v.size() > 32767 || o.strings.size() > 32767) { *error = o.name + ": code image too long"; return false; }
  asmdetail::Put16(v, 3, static_cast<int32_t>(codeStart - CODE_HEADER_OFFSET));
  uint32_t kind = static_cast<uint32_t>(o.kind);
  for (int i = 0; i < 4; ++i) v[CODE_HEADER_OFFSET + i] = static_cast<uint8_t>(kind >> (8 * i));
  asmdetail::Put16(v, CODE_HEADER_OFFSET + 4, o.withCount);
  asmdetail::Put16(v, CODE_HEADER_OFFSET + 6, 0);
  asmdetail::Put16(v, CODE_HEADER_OFFSET + 8, static_cast<int32_t>(o.strings.size()));
  *image = std::move(v);
  return true;
}

inline bool BuildObjectRecordBytes(const AsmObject& o, std::vector<uint8_t>* record, std::string* error) {
  std::vector<uint8_t> image;
  if (!BuildCodeImage(o, &image, error)) return false;
  record->assign(image.size() + OBJECT_RECORD_HEAD_SIZE, 0);
  BuildObjectRecord(o.headWord, nullptr, 0, image.data(), static_cast<int16_t>(image.size()), record->data(),
                    record->size());
  return true;
}

// Prints a record in the assembler's form; false when it is not a record with code.
inline bool DisassembleRecord(const std::string& name, const uint8_t* rec, size_t size, std::string* out,
                              std::string* error) {
  using asmdetail::Quote;
  if (size < OBJECT_RECORD_HEAD_SIZE) { *error = name + ": record too short"; return false; }
  uint16_t headWord = static_cast<uint16_t>(rec[0] | rec[1] << 8);
  size_t t = static_cast<size_t>(rec[2] | rec[3] << 8);
  int32_t c = static_cast<int16_t>(rec[4] | rec[5] << 8);
  if (c < CODE_MIN_SIZE || t + static_cast<size_t>(c) + OBJECT_RECORD_HEAD_SIZE != size || rec[6] != 1) {
    *error = name + ": not an object record with code";
    return false;
  }
  const uint8_t* code = rec + OBJECT_RECORD_HEAD_SIZE + t;
  auto u16 = [&](int32_t at) { return static_cast<int32_t>(code[at] | code[at + 1] << 8); };
  auto i16 = [&](int32_t at) { return static_cast<int32_t>(static_cast<int16_t>(u16(at))); };
  const int32_t h = CODE_HEADER_OFFSET;
  int32_t kind = static_cast<int32_t>(uint32_t{code[h]} | uint32_t{code[h + 1]} << 8 | uint32_t{code[h + 2]} << 16 |
                                      uint32_t{code[h + 3]} << 24);
  int32_t withCount = i16(h + 4), x = u16(h + 6), n = i16(h + 8);
  int32_t table = h + x + CODE_STRINGS_BIAS;
  if (n < 0 || table + int64_t{n} * STRING_ENTRY_SIZE > c || code[0] != OP_HEADER_JUMP) {
    *error = name + ": damaged header";
    return false;
  }
  int32_t start = h + i16(3);
  if (start < table + n * STRING_ENTRY_SIZE || start > c) { *error = name + ": code start outside the image"; return false; }
  std::string s = "object " + Quote(name) + " kind " +
                  (kind == 0 ? std::string("screen") : kind == 1 ? std::string("object") : std::to_string(kind)) +
                  " with " + std::to_string(withCount);
  if (headWord) s += " headword " + std::to_string(headWord);
  s += "\n";
  // Every instruction line begins with its address (as the engine's error messages give it);
  // the other lines keep the same indentation.
  const std::string blank(6, ' ');
  std::vector<std::string> strs;
  for (int32_t i = 0; i < n; ++i) {
    int32_t at = table + u16(table + i * STRING_ENTRY_SIZE);
    std::string str;
    while (at < c && code[at]) str += static_cast<char>(code[at++]);
    if (at >= c) { *error = name + ": string outside the image"; return false; }
    strs.push_back(str);
    s += blank + "  string " + Quote(str) + "\n";
  }
  // First pass: instruction boundaries and jump targets.
  std::vector<int> boundary(static_cast<size_t>(c) + 1, 0), target(static_cast<size_t>(c) + 1, 0);
  struct Ins { int32_t at, op, len; bool raw; };
  std::vector<Ins> list;
  for (int32_t at = start; at < c;) {
    int op = code[at];
    const OpcodeInfo& info = GetOpcodeInfo(op);
    int32_t len = 1 + (info.name ? GetOperandSize(info.operand) : 0);
    bool raw = !info.name || at + len > c;
    if (raw) len = 1;
    boundary[static_cast<size_t>(at)] = 1;
    list.push_back({at, op, len, raw});
    if (!raw && info.operand == OPND_DIST) {
      int32_t to = at + len + i16(at + 1);
      if (to >= start && to <= c) target[static_cast<size_t>(to)] = 1;
    }
    at += len;
  }
  boundary[static_cast<size_t>(c)] = 1;
  std::vector<int32_t> ends;  // ends of the open handler blocks
  // Jump targets are labels named by their address.
  auto label = [](int32_t at) { return "L" + AddressText(static_cast<size_t>(at)); };
  std::string indent = "  ";
  auto closeBlocks = [&](int32_t at) {
    while (!ends.empty() && ends.back() == at) {
      ends.pop_back();
      indent.resize(indent.size() - 2);
      s += blank + indent + "}\n";
    }
  };
  for (const Ins& in : list) {
    closeBlocks(in.at);
    if (target[static_cast<size_t>(in.at)]) s += label(in.at) + ":\n";
    const std::string address = AddressText(static_cast<size_t>(in.at)) + ": ";
    if (in.raw) { s += address + indent + "bytes " + std::to_string(in.op) + "\n"; continue; }
    const OpcodeInfo& info = GetOpcodeInfo(in.op);
    std::string line = address + indent + info.name;
    switch (info.operand) {
      case OPND_NONE: break;
      case OPND_HEADER_JUMP: line += " " + std::to_string(u16(in.at + 1)) + " " + std::to_string(i16(in.at + 3)); break;
      case OPND_DIST: {
        int32_t to = in.at + in.len + i16(in.at + 1);
        if (to >= start && to <= c && boundary[static_cast<size_t>(to)]) line += " " + label(to);
        else line += " " + std::to_string(i16(in.at + 1));
        break;
      }
      case OPND_LEN: {
        int32_t len = i16(in.at + 1), end = in.at + in.len + len;
        bool nests = len >= 0 && end <= c && boundary[static_cast<size_t>(end)] && (ends.empty() || end <= ends.back());
        // A named declaration takes its name from the push before it; print it as pushed.
        if (nests) {
          line += " {";
          s += line + "\n";
          ends.push_back(end);
          indent += "  ";
          continue;
        }
        line += " " + std::to_string(len);
        break;
      }
      case OPND_I32:
        line += " " + std::to_string(static_cast<int32_t>(uint32_t{code[in.at + 1]} | uint32_t{code[in.at + 2]} << 8 |
                                                         uint32_t{code[in.at + 3]} << 16 | uint32_t{code[in.at + 4]} << 24));
        break;
      case OPND_I16: line += " " + std::to_string(i16(in.at + 1)); break;
      case OPND_U16: line += " " + std::to_string(u16(in.at + 1)); break;
      case OPND_I8: line += " " + std::to_string(static_cast<int8_t>(code[in.at + 1])); break;
      case OPND_U8: line += " " + std::to_string(code[in.at + 1]); break;
    }
    // A note of the string a small value would name.
    int32_t value = -1;
    if (info.operand == OPND_I8 || info.operand == OPND_U8) value = code[in.at + 1];
    if (info.operand == OPND_I16 || info.operand == OPND_U16) value = u16(in.at + 1);
    if (value >= 0 && value < n) line += "  ; " + Quote(strs[static_cast<size_t>(value)]);
    s += line + "\n";
  }
  closeBlocks(c);
  while (!ends.empty()) {  // cannot happen: ends never pass the image
    ends.pop_back();
    indent.resize(indent.size() - 2);
    s += blank + indent + "}\n";
  }
  if (target[static_cast<size_t>(c)]) s += label(c) + ":\n";
  s += "end\n";
  *out += s;
  return true;
}
