/*
 * Tessaly: the maker's port-mapping library, as a small library over the device simulator.
 *
 * A mapping server is the simulator's registry (its control port). AddPortByChNo opens a TCP
 * listener on 127.0.0.1 whose connections are forwarded to the simulated device registered under
 * the device id; DelPort closes it and every connection it carried. Plain C, default visibility.
 */
#ifndef VELMO_TESSALY_H
#define VELMO_TESSALY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TESSALY_API __attribute__((visibility("default")))
#define TESSALY_LIBRARY_NAME "libtessaly.so"

/* Results of TESSALY_F_DNP_AddPortByChNo and TESSALY_F_DNP_DelPort. */
#define TESSALY_OK 0
#define TESSALY_ERR_ARGUMENT 1   /* bad server handle, null pointer */
#define TESSALY_ERR_NO_DEVICE 2  /* no device is registered under the id */
#define TESSALY_ERR_SERVER 3     /* the mapping server did not answer within the timeout */
#define TESSALY_ERR_LISTEN 4     /* no local port could be opened */
#define TESSALY_ERR_NO_MAPPING 5 /* DelPort: no mapping on that port */

/* Server handle (above 0) or 0. host empty: 127.0.0.1; port 0: the environment variable
 * VELMO_DEVSIM_CONTROL_PORT, else the demo port 37010. text1 and text2 are not checked. */
TESSALY_API int TESSALY_F_DNP_CreateDevNetPortServer(const char* host, uint16_t port, const char* text1,
                                                     const char* text2);
/* channel must be 1. On TESSALY_OK *localPort is a port on 127.0.0.1 leading to the device. */
TESSALY_API int TESSALY_F_DNP_AddPortByChNo(int server, const char* deviceId, int channel, uint16_t* localPort,
                                            int timeoutMs);
TESSALY_API int TESSALY_F_DNP_DelPort(int server, uint16_t localPort);
/* Frees a server and closes every mapping made through it. TESSALY_ERR_ARGUMENT for an unknown server. */
TESSALY_API int TESSALY_F_DNP_DestroyDevNetPortServer(int server);

typedef int (*TessalyFn_CreateDevNetPortServer)(const char*, uint16_t, const char*, const char*);
typedef int (*TessalyFn_AddPortByChNo)(int, const char*, int, uint16_t*, int);
typedef int (*TessalyFn_DelPort)(int, uint16_t);
typedef int (*TessalyFn_DestroyDevNetPortServer)(int);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_TESSALY_H */
