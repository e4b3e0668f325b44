// Field splitting and number conversion of capture records.
#ifndef XAROEST_CORE_CAPTURE_CAPTURE_FIELDS_H_
#define XAROEST_CORE_CAPTURE_CAPTURE_FIELDS_H_

#include <cstdint>

// Splits a line in place at "*" the way strtok does: separators at the
// start are skipped and a run of them counts as one, so an empty field
// vanishes and the following fields move up. The line end stays part of
// the last field.
class FieldSplitter {
 public:
  explicit FieldSplitter(char* line);
  // The next field, terminated in place; null once the line is used up
  // (and on every later call).
  char* Next();

 private:
  char* next_;
};

// The field read as strtol reads it with base 10 (leading white space, an
// optional sign, digits up to the first other character, 0 without
// digits), over at most the field's first 255 characters.
long ConvertNumber(const char* field);

// The conversion cut to the width of its destination.
inline uint32_t ConvertLow32(const char* field) {
  return static_cast<uint32_t>(ConvertNumber(field));
}
inline int32_t ConvertSigned32(const char* field) {
  return static_cast<int32_t>(ConvertLow32(field));
}
inline uint16_t ConvertLow16(const char* field) {
  return static_cast<uint16_t>(ConvertNumber(field));
}
// The conversion for a 64-bit count or kilobyte sum: a negative value
// counts as 0.
inline uint64_t ConvertCount64(const char* field) {
  const long value = ConvertNumber(field);
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

#endif  // XAROEST_CORE_CAPTURE_CAPTURE_FIELDS_H_
