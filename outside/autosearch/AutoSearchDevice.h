// AutoSearchDevice: LAN searchers. A started searcher hands every answer to its callback, by
// value, on the searcher's own thread until it is stopped.
#pragma once

#include <cstdint>

#define ASD_API extern "C" __attribute__((visibility("default")))

typedef void* ASD_HANDLE;

// One search answer (2324 bytes).
struct ASDAnswer {
    char name[64];       // +0
    char reserved1[964]; // +64
    char mac[40];        // +1028
    char reserved2[220]; // +1068
    char address[64];    // +1288: IP text
    int32_t port;        // +1352
    char reserved3[968]; // +1356
};
static_assert(sizeof(ASDAnswer) == 2324, "search answer layout");

typedef void (*ASDAnswerCallback)(ASDAnswer answer, void* reserved, void* user);

ASD_API int ASD_Init(void);
ASD_API void ASD_Release(void);
ASD_API ASD_HANDLE ASD_CreateSearcher(void);
ASD_API void ASD_DestroySearcher(ASD_HANDLE searcher);
ASD_API int ASD_SetAnswerCallback(ASD_HANDLE searcher, ASDAnswerCallback callback, void* reserved, void* user);
ASD_API int ASD_Start(ASD_HANDLE searcher);
ASD_API void ASD_Stop(ASD_HANDLE searcher);

// Test hook: the next search of any searcher also answers count made-up devices, the first
// longAddresses of them with IP texts longer than 16 characters.
ASD_API void ASD_TestAddAnswers(int count, int longAddresses);
