// Receive buffer that cuts VIZO frames: a 32-bit big-endian length, then that many bytes.
#pragma once

#include "vantor/IParser.h"

namespace vantor {

class VANTOR_EXPORT VIZOParser : public IParser {
public:
    explicit VIZOParser(uint32_t size);

    int handling(uint32_t& offset, uint32_t& length) override;
};

} // namespace vantor
