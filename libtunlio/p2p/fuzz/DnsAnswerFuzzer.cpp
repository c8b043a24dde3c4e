// One datagram from the name server as the resolver reads it: header, questions and answer
// records with names, compression pointers and lengths.
#include "vantor/DNSResolver.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const sp<DNSResolver> resolver = new DNSResolver(MyUsageEnvironment::Create(), nullptr, 2);
    resolver->parse(data, size);
    return 0;
}
