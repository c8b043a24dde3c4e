/* Sadp stand-in: the LAN search of Hikvision devices the adapter makes, over the device simulator's
 * search port (devices with Maker=hikvision answer). The search port is VELMO_DEVSIM_SEARCH_PORT,
 * else the demo port 37020. */
#ifndef VELMO_SADP_H
#define VELMO_SADP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SADP_API extern "C" __attribute__((visibility("default")))
#else
#define SADP_API __attribute__((visibility("default")))
#endif

/* One device answering the search. 300 bytes; texts NUL-terminated. */
typedef struct SadpDeviceInfo {
    char serialNumber[48];   /* 0: model and MAC */
    uint8_t reserved48[12];  /* 48 */
    char mac[20];            /* 60: "xx:xx:xx:xx:xx:xx" */
    char address[16];        /* 80: dotted IPv4 */
    char mask[16];           /* 96 */
    int32_t deviceType;      /* 112: the maker's device type code */
    int32_t port;            /* 116: service port */
    uint8_t reserved120[156]; /* 120 */
    char description[24];    /* 276: the device's name */
} SadpDeviceInfo;

/* Called on the library's search thread, once per answer. */
typedef void (*SadpDeviceCallback)(const SadpDeviceInfo* device, void* user);

/* Starts searching (the search is asked again every second until SADP_Stop); each device answers
 * once per search. mode 1 is the only mode served. 1 started, 0 failed or already searching. */
SADP_API int SADP_Start_V30(SadpDeviceCallback callback, int mode, void* user);
/* Ends the search; no callback follows once it returns (unless called from the callback). */
SADP_API int SADP_Stop(void);

/* Test hook: every answer is delivered this many times (1 by default). */
SADP_API void SADP_TestSetAnswerCopies(int copies);

#ifdef __cplusplus
static_assert(sizeof(SadpDeviceInfo) == 300, "search answer");
static_assert(offsetof(SadpDeviceInfo, mac) == 60 && offsetof(SadpDeviceInfo, address) == 80 &&
                  offsetof(SadpDeviceInfo, mask) == 96 && offsetof(SadpDeviceInfo, deviceType) == 112 &&
                  offsetof(SadpDeviceInfo, port) == 116 && offsetof(SadpDeviceInfo, description) == 276,
              "search answer");
#endif

#endif
