/* libdads stand-in: the LAN search of teksdk devices the teksdk adapter makes, over the device
 * simulator's search port (devices with Maker=teksdk answer). The search port is
 * VELMO_DEVSIM_SEARCH_PORT, else the demo port 37020. */
#ifndef VELMO_LIBDADS_H
#define VELMO_LIBDADS_H

#include <stdint.h>

#ifdef __cplusplus
#define DADS_API extern "C" __attribute__((visibility("default")))
#else
#define DADS_API __attribute__((visibility("default")))
#endif

/* One device answering the search, called on the library's search thread; the texts are
 * NUL-terminated and lent for the call. */
typedef void (*DadSearchCallback)(int32_t version, const char* model, const char* mac, const char* address,
                                  const char* mask, const char* gateway, int32_t port, int32_t httpPort,
                                  int32_t channels, int32_t alarmInputs, int32_t alarmOutputs, const char* name,
                                  const char* firmware, const char* serialNumber, int32_t deviceType,
                                  const char* reserved);

/* Starts searching (asked again every second until DAD_StopService); each device answers once per
 * search. 1 started, 0 failed or already searching. */
DADS_API int DAD_StartService(DadSearchCallback callback);
/* Ends the search; no callback follows once it returns (unless called from the callback). 1 when a
 * search was running. */
DADS_API int DAD_StopService(void);

/* Test hook: every answer is delivered this many times (1 by default). */
DADS_API void DAD_TestSetAnswerCopies(int copies);

#endif
