// Basic types shared by every declaration of the Kavel database library.
#ifndef KAVEL_TYPES_H_
#define KAVEL_TYPES_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KAVEL_EXTERN_C_BEGIN extern "C" {
#define KAVEL_EXTERN_C_END }
#else
#define KAVEL_EXTERN_C_BEGIN
#define KAVEL_EXTERN_C_END
#endif

KAVEL_EXTERN_C_BEGIN

// 0 is success; the low 14 bits are the error code; bit 15 marks a status
// whose text is not to be printed.
typedef uint16_t STATUS;
typedef uint32_t DHANDLE;  // 0 = none
typedef DHANDLE DBHANDLE;
typedef DHANDLE NOTEHANDLE;
typedef DHANDLE FORMULAHANDLE;
typedef uint32_t HMODULE;
typedef uint32_t NOTEID;
typedef int KBOOL;

#define NOERROR ((STATUS)0)
#define ERR_MASK ((STATUS)0x3fff)
#define STS_NOPRINT ((STATUS)0x8000)
#define ERR(s) ((STATUS)((s) & ERR_MASK))

// Error codes. Only ERR_ITEM_NOT_FOUND and ERR_NOTE_DAMAGED are relied on by
// name by the estimator; the others give each failure its own text.
#define ERR_NOTE_DAMAGED ((STATUS)0x107)
#define ERR_ITEM_NOT_FOUND ((STATUS)0x222)
#define ERR_NOT_AVAILABLE ((STATUS)0x301)
#define ERR_BAD_HANDLE ((STATUS)0x302)
#define ERR_INVALID_ARG ((STATUS)0x303)
#define ERR_NO_MEMORY ((STATUS)0x304)
#define ERR_PATH_TOO_LONG ((STATUS)0x305)
#define ERR_FILE_NOT_FOUND ((STATUS)0x306)
#define ERR_FILE_ACCESS ((STATUS)0x307)
#define ERR_NOT_DATABASE ((STATUS)0x308)
#define ERR_DB_VERSION ((STATUS)0x309)
#define ERR_DB_DAMAGED ((STATUS)0x30a)
#define ERR_DB_IS_DIRECTORY ((STATUS)0x30b)
#define ERR_NOT_DIRECTORY ((STATUS)0x30c)
#define ERR_DIR_READ ((STATUS)0x30d)
#define ERR_NOTE_NOT_FOUND ((STATUS)0x30e)
#define ERR_OBJECT_NOT_FOUND ((STATUS)0x30f)
#define ERR_FORMULA_COMPILE ((STATUS)0x310)
#define ERR_SEARCH_DAMAGED ((STATUS)0x311)
#define ERR_LOG_WRITE ((STATUS)0x312)
#define ERR_SETTINGS_UNREADABLE ((STATUS)0x313)
#define ERR_DATA_DIRECTORY ((STATUS)0x314)
#define ERR_NOT_INITIALIZED ((STATUS)0x315)
#define ERR_INJECTED_FAULT ((STATUS)0x316)
#define ERR_FILE_INCOMPLETE ((STATUS)0x317)
#define ERR_REMOTE_SERVER ((STATUS)0x318)
#define ERR_DB_TOO_LARGE ((STATUS)0x319)

// Opaque 8-byte time stamp.
typedef struct {
  uint32_t innards[2];
} TIMEDATE;

// Filled by QDXDbQuotaGet. The third field is the database's current size.
typedef struct {
  uint32_t warningKB;
  uint32_t limitKB;
  uint32_t currentSizeKB;
  uint32_t reserved;
} QuotaRecord;

// One search match: 56 bytes. Bytes 16..19 hold the note identifier in host
// byte order. A directory search places the match's summary data directly
// after these 56 bytes.
#define MATCH_RECORD_SIZE 56
#define MATCH_NOTEID_OFFSET 16
typedef struct {
  uint8_t bytes[MATCH_RECORD_SIZE];
} MatchRecord;

// A block inside a memory pool: OSLockObject(pool) + offset. Both 0: none.
typedef struct {
  DHANDLE pool;
  uint16_t offset;
} BlockRef;

// Host form of a stored file object descriptor (ODSReadMemory type 58).
typedef struct {
  uint16_t objectType;       // 0
  uint16_t reserved0;        // 2
  uint32_t objectId;         // 4
  uint16_t fileNameLength;   // 8
  uint16_t hostType;         // 10
  uint16_t compressionType;  // 12
  uint16_t fileAttributes;   // 14
  uint16_t flags;            // 16
  uint16_t reserved1;        // 18
  uint32_t fileSize;         // 20
  TIMEDATE fileCreated;      // 24
  TIMEDATE fileModified;     // 32
} FileObjectInfo;

#define ODS_FILEOBJECT ((uint16_t)58)
// Packed little-endian stored form of FileObjectInfo (no padding, no reserved
// fields).
#define ODS_FILEOBJECT_SIZE 36

#define TYPE_OBJECT ((uint16_t)3)
#define TYPE_TEXT ((uint16_t)1280)

typedef STATUS (*SEARCHPROC)(void* parameter, const MatchRecord* match);

KAVEL_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(MatchRecord) == 56);
static_assert(sizeof(FileObjectInfo) == 40);
static_assert(offsetof(FileObjectInfo, objectId) == 4);
static_assert(offsetof(FileObjectInfo, fileNameLength) == 8);
static_assert(offsetof(FileObjectInfo, compressionType) == 12);
static_assert(offsetof(FileObjectInfo, fileSize) == 20);
#endif

#endif  // KAVEL_TYPES_H_
