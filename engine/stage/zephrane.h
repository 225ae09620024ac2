/* The engine's C interface: one opaque handle per hosted scene, driven from the host's
 * main thread. Results: 0 done, -1 null argument or unreadable perches, -2 not on the
 * main thread, -3 unsupported system or no stage, -4 refused. */
#ifndef ZEPHRANE_H
#define ZEPHRANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZEPHRANE_API __attribute__((visibility("default")))
#else
#define ZEPHRANE_API
#endif

#ifdef __cplusplus
#define ZEPHRANE_NOEXCEPT noexcept
#else
#define ZEPHRANE_NOEXCEPT
#endif

/* Called on the main thread with the handle's context and a NUL-terminated JSON event,
 * valid only during the call. */
typedef void (*zephrane_event_callback)(void* context, const char* json);

ZEPHRANE_API void* zephrane_create(void* window, const char* log_path, zephrane_event_callback callback,
                                   void* context) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_set_world(const char* json, char* out, intptr_t out_capacity) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_load_sprites(void* handle, const char* roots, const char* cats) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_set_stage_geometry(void* handle, double left, double top, double width,
                                                 double scale) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_set_perches(void* handle, const char* perches_json) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_play_intent(void* handle, const char* cat, const char* intent) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API int32_t zephrane_set_visible(void* handle, int32_t visible) ZEPHRANE_NOEXCEPT;
/* The statistics' JSON length (without the NUL), or a negative code. */
ZEPHRANE_API intptr_t zephrane_stats(void* handle, char* out, intptr_t out_capacity) ZEPHRANE_NOEXCEPT;
ZEPHRANE_API void zephrane_destroy(void* handle) ZEPHRANE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
