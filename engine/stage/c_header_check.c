/* Built as C so that zephrane.h stays a plain C header. */
#include "engine/stage/zephrane.h"

int zephrane_header_is_c(void) { return (int)sizeof(zephrane_event_callback); }
