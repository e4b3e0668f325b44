// The Kavel database library, as the estimator uses it.
#ifndef KAVEL_H_
#define KAVEL_H_

#include "platform/kavel_db.h"
#include "platform/kavel_os.h"
#include "platform/kavel_runtime.h"
#include "platform/kavel_types.h"

#endif  // KAVEL_H_
