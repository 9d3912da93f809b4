// The opcode set: every opcode's number, name, inline operands and stack effect.
#pragma once
#include <cstdint>

enum OperandKind : uint8_t {
  OPND_NONE = 0,
  OPND_HEADER_JUMP,  // u16 unused, i16 distance
  OPND_DIST,         // i16 distance from the end of the instruction
  OPND_LEN,          // i16 length of a handler body that follows
  OPND_I32,
  OPND_I16,
  OPND_I8,
  OPND_U16,
  OPND_U8,
};

struct OpcodeInfo {
  const char* name;  // nullptr: not a valid opcode
  OperandKind operand;
  uint8_t pops;      // values taken off the stack
  uint8_t keeps;     // values below them that are read and left in place
  uint8_t pushes;
};

enum Opcode : uint8_t {
  OP_HEADER_JUMP = 8,
  OP_JUMP_IF_ZERO = 11,
  OP_JUMP = 12,
  OP_DROP = 13,
  OP_DUP = 14,
  OP_END = 15,
  OP_YIELD = 16,
  OP_PUSH32 = 17,
  OP_PUSH16 = 18,
  OP_PUSH8 = 19,
  OP_PUSH16_B = 20,
  OP_PUSH8_B = 21,
  OP_GET_VAR = 22,
  OP_GET_VAR16 = 23,
  OP_GET_VAR8 = 24,
  OP_EQ = 25, OP_NE, OP_GT, OP_LT, OP_GE, OP_LE, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
  OP_AND, OP_OR, OP_XOR, OP_NOT, OP_SHL, OP_SHR, OP_LAND, OP_LOR, OP_LNOT, OP_NEG,
  OP_PRE_INC = 46, OP_PRE_DEC, OP_POST_INC, OP_POST_DEC, OP_ASSIGN_KEEP, OP_ASSIGN,
  OP_ADD_ASSIGN = 52, OP_SUB_ASSIGN, OP_MUL_ASSIGN, OP_DIV_ASSIGN, OP_MOD_ASSIGN, OP_SHL_ASSIGN,
  OP_SHR_ASSIGN, OP_AND_ASSIGN, OP_OR_ASSIGN, OP_XOR_ASSIGN,
  OP_BODY = 62, OP_INFO, OP_USE, OP_WITH_DEFAULT, OP_WITH, OP_MOVE, OP_TRAP,
  OP_THROW = 204, OP_USEON = 205, OP_DOUBLEUSE = 212, OP_DOUBLEINFO = 213, OP_DOUBLEMOVE = 214,
  OP_ONKEY = 232,
};

const OpcodeInfo& GetOpcodeInfo(int opcode);  // an entry with a null name for invalid ones
int IsValidOpcode(int opcode);
int FindOpcodeByName(const char* name);       // -1 when none (case ignored)
int GetOperandSize(OperandKind kind);
