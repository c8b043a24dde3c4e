// The device's answer to a login request as the login helper reads it, one read per piece: the
// length word, the body in parts, and its TLVs.
#include "FuzzInput.h"

#include "../tests/ScriptedConnection.h"

#include "vantor/TunlLoginHelper.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sp<vantor_test::ScriptedConnection> connection = new vantor_test::ScriptedConnection;
    tunl_fuzz::Pieces pieces(data, size);
    const uint8_t* piece;
    size_t length;
    while (pieces.next(piece, length))
        connection->chunks.emplace_back(piece, piece + length);
    sp<TunlLoginHelper> helper = new TunlLoginHelper(7);
    if (!helper->requestLogin(connection, "admin", "secret", 0, 0, 0))
        return 0;
    // Each call reads at least one piece while any is left; a failure or a result ends the exchange.
    while (connection->unread() > 0 && helper->haveResponse() == 0) {
    }
    _TLV_V_StreamDataFormat format;
    helper->haveStreamFormat(format);
    return 0;
}
