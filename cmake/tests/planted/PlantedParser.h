// A tiny record parser with a known out-of-bounds read, for checking that the fuzz pass still
// sees into the libraries its targets link. Built only in fuzz builds; never part of a deliverable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmo_planted {

// A record is "VLM!", a length byte and that many payload bytes; returns the payload's byte sum.
// The fault: the length byte is trusted, so a record that claims more than it holds is read past
// its end.
unsigned plantedRecordSum(const uint8_t* data, size_t size);

} // namespace velmo_planted
