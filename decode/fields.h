#pragma once
// Reading fields out of fixed-length records: bounds-checked little-endian
// loads (a field that lies outside the record reads as 0), the text of a
// fixed-width field, trimming, and the null rules of stored values.

#include <cstddef>
#include <cstdint>
#include <span>

#include "schema/tabledef.h"

namespace vantor::decode {

using Rec = std::span<const uint8_t>;

uint8_t U8(Rec r, size_t off);
uint16_t U16(Rec r, size_t off);
int16_t S16(Rec r, size_t off);
uint32_t U32(Rec r, size_t off);
int32_t S32(Rec r, size_t off);
double F64(Rec r, size_t off);  // 0 outside the record

void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
void PutF64(uint8_t* p, double v);
void PutF64(std::span<uint8_t> r, size_t off, double v);  // nothing outside the record

// Whether n bytes from p are all 0xFF (n = 0 gives false).
bool AllFF(const uint8_t* p, size_t n);
// Whether the field lies inside the record and all its bytes are 0xFF.
bool FieldAllFF(Rec r, size_t off, size_t n);

// The text of a fixed field of `width` bytes: the bytes up to the first NUL
// within the width (or within the record), copied to out and ended by a NUL.
// out holds outSize bytes (the text is cut at outSize - 1). Returns the length.
size_t FieldText(Rec r, size_t off, size_t width, char* out, size_t outSize);

// Drops trailing blanks (spaces and NULs) of a zero-terminated text; returns
// the new length.
size_t TrimTrailing(char* text);

// The field's text with trailing blanks dropped, as FieldText.
size_t TrimmedFieldText(Rec r, size_t off, size_t width, char* out, size_t outSize);

// Whether the field's text is empty after trimming.
bool FieldBlank(Rec r, size_t off, size_t width);

// Case-insensitive equality of two zero-terminated texts (ASCII letters).
bool EqualNoCase(const char* a, const char* b);

// Copies a zero-terminated text into out (outSize bytes, cut to fit).
size_t CopyText(char* out, size_t outSize, const char* text);

// Compact address line k (1 to 5): the k-th non-empty line among the five
// 61-byte lines from `firstLine` (each trimmed of trailing blanks before the
// test); empty when fewer than k lines are non-empty.
size_t CompactAddressLine(Rec r, size_t firstLine, int k, char* out, size_t outSize);

// Bytes a value of the column's SQL type takes in a column slot (text: the
// column size, the terminating NUL included).
size_t ValueWidth(const COLUMNDEF& c);

// Decodes a stored field (kind 0) of the record into out (SlotSize bytes):
// text up to its first NUL within the size, numbers and dates as stored.
// Returns whether the stored bytes are the null mark of the column's type
// (date 0, or every byte 0xFF), before the table's never-null rule.
bool StoredField(const COLUMNDEF& c, Rec r, size_t off, uint8_t* out);

}  // namespace vantor::decode
