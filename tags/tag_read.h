// The tag read interface: an element read as boolean, integer, real or text with the
// conversions between stored and requested types, the substitutes of blocked elements,
// field reads, quality and time stamp. The "unblocked" mode sees the live value of a
// blocked element and does not mark the tag used. Callers hold RuntimeLock.
//
//   uint16_t quality = 0;
//   int value = ReadIntValue(var, &quality, nullptr, read_normal);
#pragma once

#include "exports/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CTagValue;

enum TagReadMode { read_normal, read_unblocked };

int ReadBoolValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode);
int ReadIntValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode);
double ReadDoubleValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode);
// Writes at most length-1 characters and a terminator; nothing when length < 1.
void ReadStringValue(const CVar& var, char16_t* buffer, int length, uint16_t* quality,
                     FILETIME* time_stamp, TagReadMode mode);

// The element's quality (its field ignored, pointer followed); 0 when blocked or when it
// does not resolve.
uint16_t ElementQuality(const CVar& var);
// The type (0..3) of what the reference addresses: the element's or the field's.
int ElementType(const CVar& var);

// "%0.20f" cut to max_chars characters, then without trailing zeros (and without a "."
// left at the end) when it holds a ".".
std::u16string FormatRealShortest(double value, size_t max_chars);

// Sets or clears the used mark of the element's cell, for tags after the internal ones;
// false when no database, tag 0 or an internal tag.
bool SetVarUsed(const CVar& var, bool used);
