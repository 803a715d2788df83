// On Windows the services are KERNEL32 itself; nothing to define here.
#include "platform/win_services.h"
