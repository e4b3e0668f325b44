// The settings file named by the environment variable KAVEL_INI.
#ifndef KAVEL_PLATFORM_RUNTIME_SETTINGS_H_
#define KAVEL_PLATFORM_RUNTIME_SETTINGS_H_

#include "platform/kavel_types.h"

namespace kavel {

// Loads the file once. NOERROR when KAVEL_INI is unset or the file was read;
// ERR_SETTINGS_UNREADABLE when it is named but cannot be read.
STATUS LoadSettingsFile();

}  // namespace kavel

#endif  // KAVEL_PLATFORM_RUNTIME_SETTINGS_H_
