/*
 * Fills a TIMEDATE from the real-time clock and formats one as local-time text, cut to fit the
 * caller's buffer.
 */
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/kavel_os.h"

// innards[0]: seconds since the epoch; innards[1]: hundredths of a second.
extern "C" void OSCurrentTIMEDATE(TIMEDATE* now) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  now->innards[0] = static_cast<uint32_t>(ts.tv_sec);
  // Dividing nanoseconds by ten million gives hundredths: 987,654,321 ns becomes 98.
  now->innards[1] = static_cast<uint32_t>(ts.tv_nsec / 10000000);
}

extern "C" STATUS ConvertTIMEDATEToText(const void* /*intlFormat*/,
                                        const void* /*textFormat*/,
                                        const TIMEDATE* time, char* buffer,
                                        uint16_t maxLength, uint16_t* length) {
  if (buffer == nullptr || maxLength == 0) return ERR_INVALID_ARG;
  time_t seconds = static_cast<time_t>(time->innards[0]);
  tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  // A text too long for the buffer is cut to maxLength - 1 characters; with maxLength 11, only the
  // ten date characters YYYY-MM-DD remain.
  if (n >= maxLength) n = maxLength - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  if (length != nullptr) *length = static_cast<uint16_t>(n);
  return NOERROR;
}
