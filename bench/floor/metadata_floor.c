/* The floor of a live scan: reads each database under a directory and
 * touches only what a scan must read (the note table, the "$FILE" items of
 * the notes that hold one, the object table), with no checks, no library
 * and no accounting. Prints the attachments found and their stored bytes.
 * Usage: metadata_floor DIR [mmap|populate|read]
 *   mmap      maps the metadata and lets the pages fault in (the default)
 *   populate  maps it with MAP_POPULATE: every page read in one call
 *   read      reads it into one buffer reused for every database
 * A benchmark runs each and keeps the fastest: the floor at its best. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static uint64_t attachments, storedBytes;

enum Mode { kMap, kPopulate, kRead };
static enum Mode mode = kMap;
static uint8_t* buffer;
static size_t bufferSize;

static uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
static uint32_t U32(const uint8_t* p) { uint32_t v; memcpy(&v, p, 4); return v; }
static uint64_t U64(const uint8_t* p) { uint64_t v; memcpy(&v, p, 8); return v; }

static uint32_t StoredSize(const uint8_t* objects, uint32_t count, uint32_t id) {
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    uint32_t at = U32(objects + (uint64_t)mid * 24);
    if (at == id) return U32(objects + (uint64_t)mid * 24 + 8);
    if (at < id) low = mid + 1; else high = mid;
  }
  return 0;
}

static void ScanSegment(const uint8_t* base, const uint8_t* segment, const uint8_t* objects,
                        uint32_t objectCount) {
  uint64_t offset = U64(segment);
  uint32_t length = U32(segment + 8), items = U32(segment + 12), at = 0;
  const uint8_t* s = base + offset;
  for (uint32_t i = 0; i < items && at + 4 <= length; ++i) {
    uint32_t nameLength = U16(s + at), valueLength = U16(s + at + 2);
    const uint8_t* name = s + at + 4;
    const uint8_t* value = name + nameLength + (nameLength & 1);
    if (nameLength == 5 && memcmp(name, "$FILE", 5) == 0 && U16(value) == 3) {
      attachments += 1;
      storedBytes += StoredSize(objects, objectCount, U32(value + 2 + 2));
    }
    at += 4 + nameLength + (nameLength & 1) + valueLength + (valueLength & 1);
  }
}

/* The database's first `length` bytes (its metadata), or NULL. */
static const uint8_t* MapOrRead(int fd, uint64_t length) {
  if (mode == kRead) {
    if (length > bufferSize) {
      free(buffer);
      buffer = malloc(length);
      bufferSize = buffer == NULL ? 0 : length;
      if (buffer == NULL) return NULL;
    }
    uint64_t done = 0;
    while (done < length) {
      ssize_t got = pread(fd, buffer + done, length - done, (off_t)done);
      if (got <= 0) return NULL;
      done += (uint64_t)got;
    }
    return buffer;
  }
  /* Objects are holes right after the metadata: readahead would fill the
   * page cache with zeros nobody reads. */
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  const int flags = MAP_PRIVATE | (mode == kPopulate ? MAP_POPULATE : 0);
  uint8_t* base = mmap(NULL, length, PROT_READ, flags, fd, 0);
  if (base == MAP_FAILED) return NULL;
  if (mode == kMap) {
    madvise(base, length, MADV_RANDOM);
    madvise(base, length, MADV_WILLNEED);
  }
  return base;
}

static int Visit(const char* path, const struct stat* st, int type, struct FTW* ftw) {
  (void)ftw;
  size_t n = strlen(path);
  if (type != FTW_F || n < 4 || strcmp(path + n - 4, ".qdx") != 0) return 0;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  uint8_t header[64];
  if (st->st_size < 64 || pread(fd, header, 64, 0) != 64) { close(fd); return 0; }
  uint64_t length = U64(header + 16);
  const uint8_t* base = MapOrRead(fd, length);
  close(fd);
  if (base == NULL) return 0;
  const uint8_t* notes = base + U64(header + 24);
  const uint8_t* segments = base + U64(header + 40);
  const uint8_t* objects = base + U64(header + 48);
  uint32_t noteCount = U32(header + 32), objectCount = U32(header + 56);
  for (uint32_t i = 0; i < noteCount; ++i) {
    const uint8_t* note = notes + (uint64_t)i * 16;
    if ((U16(note + 4) & 1) == 0 || (U16(note + 6) & 1) == 0) continue;
    uint32_t first = U32(note + 8), count = U16(note + 12);
    for (uint32_t k = 0; k < count; ++k) {
      ScanSegment(base, segments + (uint64_t)(first + k) * 16, objects, objectCount);
    }
  }
  if (mode != kRead) munmap((void*)base, length);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: metadata_floor DIR [mmap|populate|read]\n");
    return 2;
  }
  if (argc == 3) {
    if (strcmp(argv[2], "populate") == 0) {
      mode = kPopulate;
    } else if (strcmp(argv[2], "read") == 0) {
      mode = kRead;
    } else if (strcmp(argv[2], "mmap") != 0) {
      fprintf(stderr, "usage: metadata_floor DIR [mmap|populate|read]\n");
      return 2;
    }
  }
  if (nftw(argv[1], Visit, 64, FTW_PHYS) != 0) { perror(argv[1]); return 1; }
  printf("attachments %llu stored-bytes %llu\n", (unsigned long long)attachments,
         (unsigned long long)storedBytes);
  return 0;
}
