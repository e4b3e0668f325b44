// Stored objects: the library reports their size; their contents are never
// read.
#include "platform/db/library_state.h"
#include "platform/kavel_db.h"
#include "platform/kavel_testing.h"

extern "C" STATUS QDXDbGetObjectSize(DBHANDLE db, uint32_t objectId,
                                     uint16_t objectType, uint32_t* size,
                                     uint16_t* objectClass,
                                     uint16_t* privileges) {
  if (size != nullptr) *size = 0;
  if (objectClass != nullptr) *objectClass = 0;
  if (privileges != nullptr) *privileges = 0;
  if (KavelTestFaultOn("objsize")) return ERR_INJECTED_FAULT;
  kavel::OpenDatabase* open = kavel::State().databases.Find(db);
  if (open == nullptr) return ERR_BAD_HANDLE;
  const STATUS loaded = open->file->Load();
  if (loaded != NOERROR) return loaded;
  kavel::qdx::ObjectEntry object;
  // An object of the right id but another type is a different object.
  if (!open->file->FindObject(objectId, &object, &open->nextObjectIndex) ||
      object.type != objectType) {
    return ERR_OBJECT_NOT_FOUND;
  }
  if (size != nullptr) *size = object.storedSize;
  if (objectClass != nullptr) *objectClass = object.objectClass;
  return NOERROR;
}
